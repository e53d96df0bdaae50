// The pair rules both force passes share (sim/pair_rules.hpp,
// sim/front_schedule.hpp): ignition by a front or a fuze, the viscous
// pressure, the impedance-matched contact law, friction, conduction and the
// cohesion laws. The dimension-specific factors (areas, reaches) come in as
// arguments.

const float MIN_IGNITION_DELAY = 0.015;
const float FRONT_REACH = 2.25;
const float CONDUCTION_RATE = 2.2e-7;

float harmonic_stiffness(float a, float b) {
    return 2.0 * a * b / maxf(a + b, 1e-5);
}

float viscous_pressure(float rho_i, float rho_j, float mu, float c_bar) {
    float rho_hat = 2.0 * rho_i * rho_j / maxf(rho_i + rho_j, 1e-4);
    return maxf(0.0, rho_hat * (2.0 * mu * mu - 1.05 * c_bar * mu));
}

float short_range_repulsion(float ref_volume_mean, float k_hat, float reach, float r,
                            float inv_mass_i) {
    float gap = 1.0 - r / reach;
    return ref_volume_mean * 1.15 * k_hat / reach * (gap * gap) * inv_mass_i;
}

bool cohesive_pair(bool ductile_i, bool ductile_j, bool detonable_i, bool detonable_j) {
    return (ductile_i && ductile_j) || ((ductile_i || ductile_j) && !detonable_i && !detonable_j);
}

float gas_pressure_factor(float z_solid, float z_sum) {
    return 2.45 * clampf(2.0 * z_solid / z_sum, 1.0, 2.0);
}

float gas_solid_impulse(float area, float p_i, float p_j, float rho_gas, float u, float weight,
                        float m_red, float dt_floor) {
    return minf(area * ((p_i + p_j) * 0.5 + 1.65 * rho_gas * u * u) * weight,
                1.25 * m_red * u / dt_floor);
}

// The push beyond the bare pressures, which the products pay for (the
// host's pair_rules.hpp says why).
float gas_drive_work(float fp, float p_sum) {
    return (fp - 1.0) * p_sum;
}

// The kick work of a gas pair that the products pay, per unit mass and time.
float gas_kick_work(float gas_dot_acc, float partner_dot, float half_dt) {
    return -(gas_dot_acc - partner_dot) * half_dt;
}

float coulomb_friction(float friction_i, float friction_j, float s_min, float a_n,
                       float mass_share_j, float vt_len, float dt_floor) {
    return minf((friction_i + friction_j) * 0.5 * s_min * a_n,
                (2.0 * mass_share_j) * 0.3 * vt_len / dt_floor);
}

bool conducts_heat(float t_i, float t_j, bool under_gravity) {
    float t_max = maxf(t_i, t_j);
    bool hot = under_gravity ? t_max > 1600.0 : t_max > 450.0;
    return hot && abs(t_j - t_i) > 80.0;
}

float molten_cohesion(float r, float dx, float mass_share_j, float c_bar) {
    return sin(PAIR_PI * (r - 0.98 * dx) / (0.24 * dx)) * (2.0 * mass_share_j) * 0.0014 *
           (c_bar * c_bar) / maxf(dx, 0.05);
}

float front_delay(float r, float det_velocity) {
    return maxf(r / maxf(det_velocity, 0.25), MIN_IGNITION_DELAY);
}

float earliest_delay(float delay, float d) {
    return delay == 0.0 ? d : minf(delay, d);
}

float relay_front(float relayed, float due_j, float r, float det_velocity) {
    if (!(due_j > 0.0)) return relayed;
    float d = due_j + r / maxf(det_velocity, 0.25);
    return relayed == 0.0 ? d : minf(relayed, d);
}

bool relays_front(bool detonable, uint id) {
    return detonable && id != MAT_DFUZE;
}

// The impedance-matched normal contact force (pair_rules.hpp): interface
// pressure, impact resistance while closing and a penalty inside `reach`.
// x: interface pressure, y: impact resistance, z: total, capped.
vec3 contact_normal_force(float pc_, float vn, float u, float z_hat, float m_red, float rho_i,
                          float rho_j, float s, float wc, float r, float stiff_i, float stiff_j,
                          float s_min, float c_bar, float area, float reach, float dt_floor) {
    float pv = pc_ - vn * z_hat;
    float fp = vn < 0.0 ? pc_ * area * wc : maxf(pv, 0.0) * area * wc;
    float fi = 0.0;
    if (u > 0.0) {
        float qv = 0.5 * (rho_i * rho_j / maxf(rho_i + rho_j, 1e-5)) * s * (u * u);
        fi = minf((u * z_hat + qv) * area * wc, 0.45 * m_red * u / dt_floor);
    }
    float fk = 0.0;
    if (r < reach) {
        float delta = (reach - r) / reach;
        fk = harmonic_stiffness(stiff_i, stiff_j) * (0.28 + 0.5 * s_min) * (delta * delta) * area;
    }
    float f = minf(fp + fi + fk, pc_ * area * wc + m_red * (1.25 * u + 0.45 * c_bar) / dt_floor);
    return vec3(fp, fi, f);
}

// min(x, 0) and max(x, 0) as the bond kernel forms them.
float negative_part(float x) {
    return (x - abs(x)) * 0.5;
}
float positive_part(float x) {
    return (x + abs(x)) * 0.5;
}


// The 3D cohesive pull over its band: zero up to 1.44 dx, a quarter sine up
// to its peak at 1.5 dx, a quarter sine down to zero at 1.58 dx, so the face
// diagonals of a cubic lattice at rest (1.414 dx) feel none of it. The
// plane keeps the plain sine of its own band.
const float COHESION_3D_START = 1.44;
const float COHESION_3D_PEAK = 1.5;
const float COHESION_3D_END = 1.58;

float cohesion_profile_3d(float r, float dx) {
    if (r <= COHESION_3D_START * dx || r >= COHESION_3D_END * dx) return 0.0;
    if (r <= COHESION_3D_PEAK * dx) {
        return sin(0.5 * PAIR_PI * (r - COHESION_3D_START * dx) /
                   ((COHESION_3D_PEAK - COHESION_3D_START) * dx));
    }
    return sin(0.5 * PAIR_PI * (COHESION_3D_END * dx - r) /
               ((COHESION_3D_END - COHESION_3D_PEAK) * dx));
}

// Strength of the cohesive pull between two bonded materials (Mbar).
float cohesion_strength(uint mat_i, uint mat_j, bool both_ductile) {
    float k = 0.38 * minf(material_row(mat_i, 2).x, material_row(mat_j, 2).x);
    if (both_ductile) k += minf(material_row(mat_i, 1).y, material_row(mat_j, 1).y);
    return k;
}

// The force pass's ignition delay: positive when products or a fuze light
// the particle, the charge's schedule as a negative number, else 0.
float front_ignition_delay(float delay, float relayed) {
    if (delay > 0.0) return delay;
    return relayed > 0.0 ? -relayed : 0.0;
}
