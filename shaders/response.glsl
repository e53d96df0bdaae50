// The response laws of one particle (sim/particle_response.hpp): softening,
// Johnson-Cook yield with radial return, damage growth and healing, the
// explosive and thermite reaction machines with the front schedule
// (sim/front_schedule.hpp), density relaxation, radiation and heat. The
// per-material constants the host folds into its response table are
// derived here from the material record, in the same arithmetic.

const float FRONT_SETTLE = 9.0;
const float FRONT_OVERDUE = -1.0;

struct Response {
    float rho0;
    float c0_sq;
    float shear_modulus;
    float yield_strength;
    float harden;
    float spall_strength;
    float failure_strain;
    float dp_slope;
    float melt_temperature;
    float softening_span;
    float heal_low;
    float heal_high;
    float cv_floor;
    float chem_energy;
    float init_pressure;
    float reaction_delay;
    float jc_m;
    float jc_c;
    bool explosive;
    bool thermite;
    bool ductile;
    bool delay_fuze;
    float front_settle;
    bool front_relay;
};

Response response_of(uint id) {
    uint m = material_index(id);
    vec4 r0 = material_row(m, 0);
    vec4 r1 = material_row(m, 1);
    vec4 r2 = material_row(m, 2);
    vec4 r3 = material_row(m, 3);
    vec4 r4 = material_row(m, 4);
    vec4 r6 = material_row(m, 6);
    Response r;
    r.rho0 = r0.x;
    r.c0_sq = r0.y * r0.y;
    r.shear_modulus = r1.x;
    r.yield_strength = r1.y;
    r.harden = r1.z;
    r.dp_slope = r1.w;
    r.spall_strength = r2.x;
    r.failure_strain = r2.y;
    r.melt_temperature = r2.z;
    r.softening_span = maxf(r2.z - 293.0, 50.0);
    r.heal_low = maxf(0.55 * r2.z, 450.0);
    r.heal_high = 0.9 * r2.z;
    r.cv_floor = maxf(r2.w, 0.0000001);
    r.chem_energy = r3.y;
    r.init_pressure = r3.z;
    r.reaction_delay = r3.w;
    r.jc_c = r6.y;
    r.jc_m = r6.z;
    r.explosive = r4.y > 0.5;
    r.thermite = !r.explosive && m == MAT_THERM;
    r.ductile = r4.z > 0.5;
    r.delay_fuze = m == MAT_DFUZE;
    r.front_settle = FRONT_SETTLE * 1.0 / maxf(r3.x, 0.25);
    r.front_relay = r.explosive && m != MAT_DFUZE;
    return r;
}

// ---- strength ---------------------------------------------------------------

float softening_theta(float t, Response r) {
    return clampf((t - 293.0) / r.softening_span, 0.0, 0.999);
}

float thermal_softening(float theta, float m) {
    return theta > 0.0001 ? 1.0 - pow(theta, m) : 1.0;
}

float equivalent_strain_rate(float sum_sq) {
    return 1000000.0 * sqrt(maxf(0.0, 0.6666667 * sum_sq));
}

float rate_term(float jc_c, float strain_rate_per_s) {
    return strain_rate_per_s > 1.0 ? jc_c * log(strain_rate_per_s) : 0.0;
}

float hardening_term(float plastic_strain) {
    return plastic_strain > 0.000001 ? pow(plastic_strain, 0.48) : 0.0;
}

float effective_shear_modulus(Response r, float d, float soft) {
    return r.shear_modulus * (1.0 - 0.85 * d) * soft;
}

float yield_stress(Response r, float p, float d, float h, float rate, float soft) {
    return ((1.0 - 0.35 * d) * maxf(p, 0.0) * r.dp_slope +
            (1.0 - 0.85 * d) * (1.0 + r.harden * h) * r.yield_strength) *
           (1.0 + rate) * soft;
}

// x: factor on every deviatoric component, y: plastic strain increment,
// z: heat of the plastic work, w: von Mises stress after the return.
vec4 radial_return(Response r, float sigma, float p, float d, float plastic_strain,
                   float strain_rate_per_s, float soft, float g, float rho) {
    vec4 o = vec4(1.0, 0.0, 0.0, sigma);
    if (!(sigma > 0.0000001)) return o;
    if (!(sigma > yield_stress(r, p, d, 0.0, 0.0, soft))) return o;
    float y = yield_stress(r, p, d, hardening_term(plastic_strain),
                           rate_term(r.jc_c, strain_rate_per_s), soft);
    if (!(sigma > y)) return o;
    o.x = y / sigma;
    o.y = (sigma - y) / (3.0 * maxf(g, 0.005));
    o.z = 0.9 * y * o.y / maxf(rho, 0.1);
    o.w = y;
    return o;
}

// ---- damage -----------------------------------------------------------------

// Spall damage per microsecond per unit of relative overstress
// (sim/particle_response.hpp says why they are what they are).
const float BRITTLE_SPALL_RATE = 3.6;
const float DUCTILE_SPALL_RATE = 3.3;

// `withheld` is the tension the spall floor withheld (withheld_tension):
// spall reads the stress the matter is asked to carry, the floor's share
// added back to the mean and the principal tension.
float grow_damage(Response r, float d, float p, float plastic_strain, float rho_ref, float soft,
                  float mean_tension, float sigma1, float shear, float von_mises, bool compressed,
                  float withheld, float dt) {
    float s = maxf(soft * r.spall_strength, 0.0001);
    float kr = maxf(rho_ref * r.c0_sq, 0.05);
    float pp = maxf(p, 0.0);
    float spall_mean = mean_tension + withheld;
    float spall_sigma1 = sigma1 + withheld;
    if (!r.ductile) {
        if (spall_mean > 0.15 * s && spall_sigma1 > s)
            d = unit_interval(d + BRITTLE_SPALL_RATE * dt * (spall_sigma1 - s) / s);
        float ef = (3.2 * pp / kr + 1.0) * r.failure_strain;
        if (plastic_strain > ef)
            d = unit_interval(d + 1.2 * dt * (plastic_strain - ef) / maxf(ef, 0.005));
        return d;
    }
    if (spall_mean > 0.25 * s && spall_sigma1 > s)
        d = unit_interval(d + DUCTILE_SPALL_RATE * dt * (spall_sigma1 - s) / s);
    if (!(plastic_strain > 0.35 * r.failure_strain)) return d;
    float band = (p > 0.18 && shear > 1.35 * r.yield_strength)
                     ? clampf((p - 0.18) / 0.3, 0.0, 1.0)
                     : 0.0;
    float f;
    if (compressed) {
        f = maxf(minf(4.5 * pp / kr + 1.5, 3.0) * (1.0 - 0.65 * band), 0.55);
    } else {
        float ref_s = maxf(von_mises, maxf(r.yield_strength, 0.005));
        f = maxf(0.62 * exp(-1.3 * mean_tension / ref_s) + 0.38, 0.35);
    }
    float ef = f * r.failure_strain;
    if (plastic_strain > ef)
        d = unit_interval(d + (2.8 + 4.2 * band) * dt * (plastic_strain - ef) / maxf(ef, 0.05));
    return d;
}

float heal_damage(Response r, float d, float t, float c_new, bool surrounded, float dt) {
    if (d > 0.35 && r.heal_low < t && t < r.heal_high && c_new < 0.02 && surrounded)
        return maxf(d - 0.035 * dt, 0.2);
    return d;
}

// ---- reactions --------------------------------------------------------------

struct Reaction {
    uint status;
    float ignition_timer;
    float reaction_age;
    float damage;
    float energy;
    float temperature;
    float heat;
};

const float DFUZE_ARMING_ACC_SQ = 0.0018 * 0.0018;

bool delay_fuze_armed(Response r, uint step_index, float acc_sq) {
    return r.delay_fuze && step_index >= 7u && acc_sq >= DFUZE_ARMING_ACC_SQ;
}

bool front_settled(float due, float settle) {
    return due > 0.0 && due <= settle;
}

float advance_front_schedule(float due, float relayed, float settle, float dt) {
    if (relayed > 0.0) {
        if (due == 0.0) {
            due = relayed;
        } else if (due > settle) {
            due = minf(due, relayed);
        }
    }
    if (!(due > 0.0)) return due;
    due -= dt;
    return due > 0.0 ? due : FRONT_OVERDUE;
}

// The material's reaction machine for one step; true when the particle
// detonated now. `delay` > 0 lights it, < 0 is the schedule its charge
// hands it, 0 neither.
bool run_reaction(Response r, inout Reaction s, float delay, float eff, bool armed, float c_new,
                  float dt, float dx) {
    if (r.thermite) {
        if (s.status == STATUS_INTACT && (c_new >= 0.045 || s.temperature >= 1150.0)) {
            s.status = STATUS_IGNITED;
            s.reaction_age = 0.0;
        }
        if (s.status == STATUS_IGNITED) {
            float b = minf(dt, maxf(8.0 - s.reaction_age, 0.0));
            s.reaction_age += dt;
            s.heat += 0.125 * r.chem_energy * b;
            if (s.reaction_age >= 8.0) s.status = STATUS_BURNT_OUT;
        }
        return false;
    }
    if (!r.explosive) return false;

    if (s.status == STATUS_REACTED) {
        s.reaction_age += dt;
        return false;
    }
    if (s.status == STATUS_INTACT) {
        float settle = r.front_settle * dx;
        bool settled = r.front_relay && front_settled(s.ignition_timer, settle);
        if (delay > 0.0) {
            s.status = STATUS_IGNITED;
            s.ignition_timer = r.delay_fuze ? maxf(r.reaction_delay, delay) : delay;
        } else if (!settled && ((armed && eff >= 0.00025) || eff >= r.init_pressure ||
                                s.temperature >= r.melt_temperature)) {
            s.status = STATUS_IGNITED;
            s.ignition_timer = r.reaction_delay;
        } else {
            if (r.front_relay) {
                s.ignition_timer = advance_front_schedule(s.ignition_timer,
                                                          delay < 0.0 ? -delay : 0.0, settle, dt);
            }
            return false;
        }
    } else if (s.status == STATUS_IGNITED) {
        if (delay > 0.0 && !r.delay_fuze && delay < s.ignition_timer) s.ignition_timer = delay;
    } else {
        return false;
    }
    s.ignition_timer -= dt;
    if (!(s.ignition_timer <= 0.0)) return false;
    s.status = STATUS_REACTED;
    s.reaction_age = 0.0;
    s.damage = 1.0;
    s.energy += r.chem_energy;
    s.temperature = minf(maxf(s.temperature + r.chem_energy / r.cv_floor, 2600.0), 5200.0);
    return true;
}

// ---- density, heat ------------------------------------------------------------

// Neighbour-count thresholds: a 3D particle has far more neighbours, so
// the rules that detect isolated or surrounded matter use other counts.
struct NeighborRules {
    uint gas_expansion_below;  // free expansion of isolated gas
    uint relax_below;          // density relaxation of sparse matter
    uint dense_relax_below;    // relaxation of over-dense matter
    uint gas_decay_below;      // energy decay of isolated gas
    uint heal_from;            // healing needs this many neighbours
};

const NeighborRules NEIGHBOR_RULES_2D = NeighborRules(4u, 2u, 4u, 4u, 4u);
const NeighborRules NEIGHBOR_RULES_3D = NeighborRules(15u, 6u, 14u, 14u, 16u);

float update_density(NeighborRules nr, float rho, float rho_ref, float drho_dt, float dt,
                     bool reacted, float reaction_age, uint n, float d, bool molten,
                     float c_new) {
    float lo = reacted ? -0.14 : -0.1;
    float r = rho + clampf(drho_dt * dt, lo * rho_ref, 0.14 * rho_ref);
    float lower, upper;
    if (reacted) {
        if (n < nr.gas_expansion_below && reaction_age > 4.5 && r > 0.08 * rho_ref)
            r = r - minf(0.18 * dt, 0.16) * (r - 0.08 * rho_ref);
        lower = 0.05 * rho_ref;
        upper = 2.2 * rho_ref;
    } else {
        if (d > 0.45 || n < nr.relax_below || molten) {
            if (r < rho_ref) {
                r = r + (rho_ref - r) * minf(dt / 0.3, 0.25);
            } else if (r > rho_ref && (n < nr.dense_relax_below || (c_new < 0.03 && d > 0.7))) {
                r = r + (rho_ref - r) * minf(dt / 0.4, 0.22);
            }
        }
        lower = 0.85 * rho_ref;
        upper = 1.72 * rho_ref;
    }
    return minf(maxf(r, lower), upper);
}

float radiative_loss(float t, float exposure, float dt) {
    float x = minf(t, 8000.0) * 0.001;
    float x2 = x * x;
    return x2 * x2 * exposure * 0.000016 * dt;
}

// The lowest specific energy a particle holds: zero, but detonation
// products may owe up to 16 times their charge's energy (the reasons are
// beside the host's energy_floor).
const float PRODUCTS_DEBT_LIMIT = 16.0;
float energy_floor(Response r, bool reacted) {
    return reacted ? -PRODUCTS_DEBT_LIMIT * r.chem_energy : 0.0;
}

// x: energy, y: temperature after the rates, the heat q and the loss, the
// energy never below floor_e; isolated products lose a share of what energy
// they hold, never of what they owe.
vec2 update_heat(Response r, float e0, float t, float de_dt, float q, float rad,
                 bool decaying_gas, float dt, float floor_e) {
    float e1 = e0 + de_dt * dt + q;
    if (!finite1(e1)) e1 = e0;
    e1 = maxf(floor_e, e1);
    if (decaying_gas && e1 > 0.0) e1 = e1 * maxf(1.0 - 0.08 * dt, 0.9);
    float floor_t = t >= 293.0 ? 293.0 : 50.0;
    return vec2(maxf(e1 - rad, floor_e),
                minf(maxf(floor_t, t + (e1 - e0 - rad) / r.cv_floor), 24000.0));
}
