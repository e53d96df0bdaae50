// The equation of state (sim/eos.hpp, sim/eos.cpp): Mie-Grueneisen on a
// cubic Hugoniot with its blends and spall floor for matter, Jones-Wilkins-
// Lee for detonation products; finite for any input.

float hugoniot_reference_pressure(float k, float s, float mu) {
    if (mu >= 0.0) {
        return k * mu + (2.0 * s - 1.0) * k * (mu * mu) + s * (3.0 * s - 1.0) * k * (mu * mu * mu);
    }
    return k * mu;
}

float jwl_pressure(uint id, float rho, float rho_r, float e) {
    vec4 j = material_row(id, 5);  // A, B, R1, R2
    float omega = material_row(id, 6).x;
    float v = clampf(rho_r / maxf(rho, 1e-4), 0.52, 16.0);
    float p = j.x * (1.0 - omega / (j.z * v)) * exp(-j.z * v) +
              j.y * (1.0 - omega / (j.w * v)) * exp(-j.w * v) + omega * rho * e;
    float o = clampf(p, 0.0, 1.8);
    return isnan(o) ? 0.0 : o;
}

// The pressure matter asks for before the spall floor and the ceiling
// (matter_pressure_demand): where it lies below the floor, the floor
// withholds tension the matter cannot carry, and damage grows from it.
float matter_pressure_demand(uint id, float rho, float rho_r, float e) {
    vec4 m0 = material_row(id, 0);  // rho0, c0, s, gamma0
    vec4 m2 = material_row(id, 2);  // spall, failure strain, melt, cv
    float eta = rho / rho_r;
    float mu = clampf(eta - 1.0, -0.16, 0.72);
    float k = rho_r * (m0.y * m0.y);
    float p_h = hugoniot_reference_pressure(k, m0.z, mu);
    float e_s = maxf(12.0 * m2.w * maxf(m2.z - 300.0, 200.0), 0.05);
    float gamma = 0.45 + (m0.w - 0.45) / (1.0 + maxf(e, 0.0) / e_s);
    float w = rho >= rho_r ? 1.0 : clampf((eta - 0.92) / 0.08, 0.0, 1.0);
    float b = clampf((e - 0.45 * e_s) / (0.55 * e_s), 0.0, 1.0);
    return p_h + e * minf(rho, rho_r) * gamma * (w + (1.0 - w) * b);
}

// The tension the floor withheld from pressure p (withheld_tension of
// sim/particle_response.hpp), 0 where it did not act.
float withheld_tension(uint id, float p, float rho, float rho_ref, float e) {
    float demand = matter_pressure_demand(id, rho, maxf(rho_ref, 1e-4), e);
    return demand < p ? p - demand : 0.0;
}

float eos_pressure(uint id, float rho, float rho_ref, float e, float t, float d, uint status) {
    float rho_r = maxf(rho_ref, 1e-4);
    if (status == STATUS_REACTED) return jwl_pressure(id, rho, rho_r, e);
    vec4 m2 = material_row(id, 2);  // spall, failure strain, melt, cv
    float p = matter_pressure_demand(id, rho, rho_r, e);

    float t_star = clampf((t - 300.0) / maxf(m2.z - 300.0, 50.0), 0.0, 1.0);
    float dc = clampf(d, 0.0, 1.0);
    float floor_p = -m2.x * (1.0 - dc) * (1.0 - t_star);
    if (!finite1(floor_p)) floor_p = 0.0;
    float o = clampf(p, floor_p, 8.0);
    return isnan(o) ? 0.0 : o;
}
