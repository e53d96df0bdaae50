// What a force pass of either dimension reads of one particle, once per
// pair it takes part in (sim/pair_rules.hpp fill_matter_side): strength
// left after heat and damage (heat judged without the reversible work of
// compression), impedance, densities and volumes. The stresses scaled by
// strength depend on the dimension and are left to each pass.

const float PAIR_PI = 3.1415927;

struct Side {
    float theta;  // homologous temperature of the particle's temperature
    float sf;     // strength factor
    float z;      // impedance of its signal speed
    float rho;
    float rho_star;
    float rho_rel;
    float c0;  // the material's sound speed
    float p_pos;
    float stiff;
    float mass;
    float volume;
    float ref_volume;
    float sxx, syy, tau, tension;  // the 2D pass's stresses
    float temperature;
    float ignition_timer;
    float reaction_age;
    uint material;
    uint body;
    uint status;
};

float homologous_temperature(float t, float melt) {
    if (t >= melt) return 1.0;
    return clampf((t - 300.0) / maxf(melt - 300.0, 50.0), 0.0, 1.0);
}

float strength_factor(float theta, float damage, bool reacted) {
    if (reacted) return 0.0;
    return (1.0 - theta * sqrt(theta)) * (1.0 - clampf(damage, 0.0, 1.0));
}

float cold_compression_energy(vec4 m0, float rho, float rho_ref) {
    float rho_r = maxf(rho_ref, 1e-4);
    float mu = minf(rho / rho_r - 1.0, 0.72);
    if (!(mu > 0.0)) return 0.0;
    float p_h = hugoniot_reference_pressure(rho_r * (m0.y * m0.y), m0.z, mu);
    return 0.5 * p_h * mu / maxf(rho, 1e-5);
}

float strength_temperature(vec4 m0, vec4 m2, float t, float e, float rho, float rho_ref) {
    float stored = minf(cold_compression_energy(m0, rho, rho_ref), maxf(e, 0.0));
    return stored > 0.0 ? t - stored / maxf(m2.w, 0.0000001) : t;
}

// The fields of a side every dimension fills alike, from one particle's
// identity and state; the stresses are left zero.
Side matter_side(uint material, uint body, uint status, float rho, float rho_ref, float e, float t,
                 float p, float damage, float mass) {
    Side s;
    s.material = material_index(material);
    s.body = body;
    s.status = status;
    vec4 m0 = material_row(s.material, 0);
    vec4 m2 = material_row(s.material, 2);
    bool reacted = s.status == STATUS_REACTED;
    s.theta = homologous_temperature(t, m2.z);
    float t_strength = strength_temperature(m0, m2, t, e, rho, rho_ref);
    s.sf = strength_factor(homologous_temperature(t_strength, m2.z), damage, reacted);
    s.rho = rho;
    float c = reacted ? 0.22 : m0.y;
    s.z = c * rho;
    s.rho_star = reacted ? maxf(maxf(rho, 0.35 * rho_ref), 1e-5) : maxf(rho, 1e-5);
    s.p_pos = maxf(p, 0.0);
    s.stiff = rho_ref * (m0.y * m0.y);
    s.mass = mass;
    s.volume = s.mass / s.rho_star;
    float rho_ref_floor = maxf(rho_ref, 1e-4);
    s.rho_rel = rho / rho_ref_floor;
    s.ref_volume = s.mass / rho_ref_floor;
    s.c0 = m0.y;
    s.sxx = 0.0;
    s.syy = 0.0;
    s.tau = 0.0;
    s.tension = 0.0;
    s.temperature = t;
    s.ignition_timer = 0.0;
    s.reaction_age = 0.0;
    return s;
}
