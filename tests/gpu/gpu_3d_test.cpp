// The 3D compute engine against the 3D CPU step it ports: it opens with
// its own buffers and programs; the two 3D presets stepped a few batches on
// the device follow the CPU step within stated tolerances (counts, energy,
// momentum, positions); the device's self-gravity field comes back into
// the world and matches the host's field; a world past the device's
// capacity is stepped on the CPU; the batch rules (uploads, the gravity
// cadence, gravity turned off, device faults) hold as in 2D. Worlds are
// kept to a few thousand particles, since the device here is the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "common/vecmath.hpp"
#include "gpu/gpu_material.hpp"
#include "gpu/gpu_step_batch_3d.hpp"
#include "gpu_device.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

std::unique_ptr<VulkanPhysicsEngine3D> open_test_engine_3d() {
    GpuEngine3DOpening o = open_vulkan_engine_3d();
    EXPECT_TRUE(o.ok()) << "no 3D compute engine on the test machine: " << o.error;
    return std::move(o.engine);
}

double total_energy(const ContinuumWorld3D& w) {
    double e = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double m = w.mass[i];
        e += 0.5 * m * double(length_sq(w.vel[i])) + m * double(w.energy[i]);
    }
    return e;
}

glm::dvec3 momentum(const ContinuumWorld3D& w) {
    glm::dvec3 p(0.0);
    for (std::size_t i = 0; i < w.size(); ++i) p += double(w.mass[i]) * glm::dvec3(w.vel[i]);
    return p;
}

double momentum_scale(const ContinuumWorld3D& w) {
    double s = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        s += double(w.mass[i]) * std::sqrt(double(length_sq(w.vel[i])));
    return s;
}

bool counts_close(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t d = a > b ? a - b : b - a;
    return d <= std::max<std::uint64_t>(1, std::max(a, b) / 100);
}

// n particles on a cubic lattice of pitch `pitch` (cm), far enough apart
// at the default pitch that no two are neighbours, each drifting with its
// own velocity.
ContinuumWorld3D scattered_world_3d(std::size_t n, float pitch = 4.0f) {
    ContinuumWorld3D w(1.0f);
    const std::size_t side = 1 + static_cast<std::size_t>(std::cbrt(static_cast<double>(n)));
    const std::uint8_t mats[] = {mat::RHA, mat::CU, mat::AL, mat::TI};
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p(pitch * static_cast<float>(i % side),
                          pitch * static_cast<float>((i / side) % side),
                          pitch * static_cast<float>(i / (side * side)));
        const glm::vec3 v(0.01f * static_cast<float>(i % 7) - 0.03f,
                          0.01f * static_cast<float>(i % 5) - 0.02f,
                          0.01f * static_cast<float>(i % 3) - 0.01f);
        w.push_particle(p, v, MaterialId{mats[i % 4]}, static_cast<std::uint16_t>(1 + i % 3),
                        293.0f);
    }
    return w;
}

TEST(Gpu3DEngine, OpensWithItsOwnBuffersAndPrograms) {
    const std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->device_name.empty());
    EXPECT_EQ(e->uploaded_count, 0u);
    EXPECT_EQ(e->unified_memory, e->buffers[GPU_STAGING_BUFFER].preferred);
    for (std::size_t b = 0; b < GPU_BUFFER_COUNT; ++b) {
        const GpuBuffer& buf = e->buffers[b];
        const GpuBufferSpec& spec = GPU_BUFFERS_3D[b];
        EXPECT_NE(buf.buffer, VK_NULL_HANDLE) << spec.name;
        EXPECT_EQ(buf.size, spec.size) << spec.name;
        EXPECT_EQ(buf.mapped != nullptr, spec.kind != MemoryKind::DeviceLocal) << spec.name;
    }
    // The 3D upload memory has no preferred type.
    EXPECT_FALSE(e->buffers[GPU_MATERIAL_BUFFER].preferred);
    for (VkPipeline p : e->pipelines) EXPECT_NE(p, VK_NULL_HANDLE);
    const auto table = GpuMaterial::table();
    EXPECT_EQ(std::memcmp(e->buffers[GPU_MATERIAL_BUFFER].mapped, table.data(), sizeof table), 0);
    // It opens beside a 2D engine.
    const std::unique_ptr<VulkanPhysicsEngine> e2 = test::open_test_engine();
    EXPECT_TRUE(e2);
}

TEST(Gpu3DEngine, UploadMemoryHasNoDeviceLocalPreference) {
    // A device-local host-visible type first, a plain host-visible one
    // second: the 2D upload kind takes the first as preferred, the 3D one
    // the first host-visible coherent type, never preferred.
    VkPhysicalDeviceMemoryProperties props{};
    props.memoryTypeCount = 2;
    props.memoryTypes[0].propertyFlags =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    props.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                         VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    bool preferred = true;
    EXPECT_EQ(choose_memory_type(props, 0b11, MemoryKind::HostUpload, preferred, true), 1);
    EXPECT_TRUE(preferred);
    EXPECT_EQ(choose_memory_type(props, 0b11, MemoryKind::HostUpload, preferred, false), 0);
    EXPECT_FALSE(preferred);
    EXPECT_EQ(choose_memory_type(props, 0b10, MemoryKind::HostUpload, preferred, false), 1);
    EXPECT_FALSE(preferred);
}

TEST(Gpu3DPhysics, PresetsFollowTheCpuStep) {
    // The two 3D bench presets, built coarse. The shaped charge burns from
    // its first step; the planets are brought on the CPU to where they meet
    // and then pull on each other through the device's own grid.
    struct Case {
        ScenarioPreset::Value preset;
        float spacing;
        int cpu_steps_first;
    };
    const Case cases[] = {
        {ScenarioPreset::HeatVsRhaArmor, 2.0f, 0},
        {ScenarioPreset::PlanetaryImpact, 4.0f, 30},
    };
    // Stated tolerances. Observed on Mesa's CPU driver: energy within 2e-7,
    // positions within 2e-7 spacings RMS and the velocity changes within
    // 2e-5 of their RMS (the planets; the charge closer still). A tenth
    // more cohesive pull, or a fifth less friction heat, fails them.
    constexpr double ENERGY = 1e-5;     // of the total energy
    constexpr double MOMENTUM = 1e-5;   // of the sum of |m v|
    constexpr double POS_RMS = 1e-5;    // spacings
    constexpr double POS_MAX = 1e-4;    // spacings
    constexpr double VELOCITY = 1e-3;   // of the RMS velocity change
    constexpr double CONSERVED = 1e-6;  // device momentum drift without self-gravity
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    for (const Case& c : cases) {
        const ScenarioPreset preset{c.preset};
        const char* name = preset.debug_name().data();
        World3DBuildResult built = build_world_3d_from_scene(preset_to_scene(preset), c.spacing);
        ASSERT_TRUE(built.ok()) << name;
        ContinuumWorld3D cpu = std::move(built.world);
        for (int k = 0; k < c.cpu_steps_first; ++k) cpu.step(cpu.compute_cfl_dt());
        ContinuumWorld3D gpu = cpu;
        const ContinuumWorld3D start = cpu;
        const glm::dvec3 p0 = momentum(gpu);
        for (int b = 0; b < 3; ++b) {
            const float dt = cpu.compute_cfl_dt();
            ASSERT_TRUE(step_batch(*e, gpu, 8, dt).ok()) << name;
            for (int k = 0; k < 8; ++k) cpu.step(dt);
        }
        ASSERT_EQ(gpu.size(), cpu.size());
        double sq = 0.0, worst = 0.0, vsq = 0.0, vref = 0.0;
        bool finite = true;
        for (std::size_t i = 0; i < gpu.size(); ++i) {
            finite = finite && all_finite(gpu.pos[i]) && all_finite(gpu.vel[i]) &&
                     std::isfinite(gpu.energy[i]) && std::isfinite(gpu.pressure[i]);
            const double d = glm::length(glm::dvec3(gpu.pos[i] - cpu.pos[i]));
            sq += d * d;
            worst = std::max(worst, d);
            const double dv = glm::length(glm::dvec3(gpu.vel[i] - cpu.vel[i]));
            vsq += dv * dv;
            vref += double(length_sq(cpu.vel[i] - start.vel[i]));
        }
        EXPECT_TRUE(finite) << name;
        const double dx = gpu.dx;
        const double e_cpu = total_energy(cpu);
        const double scale = momentum_scale(cpu);
        EXPECT_LE(std::sqrt(sq / double(gpu.size())) / dx, POS_RMS) << name;
        EXPECT_LE(worst / dx, POS_MAX) << name;
        // The velocity change of the window, which the forces make, is the
        // finest test of them.
        EXPECT_LE(std::sqrt(vsq / vref), VELOCITY) << name;
        EXPECT_LE(std::abs(total_energy(gpu) - e_cpu), ENERGY * e_cpu) << name;
        EXPECT_LE(glm::length(momentum(gpu) - momentum(cpu)), MOMENTUM * scale) << name;
        if (!gpu.self_gravity_on) {
            EXPECT_LE(glm::length(momentum(gpu) - p0), CONSERVED * scale) << name;
        }
        EXPECT_TRUE(counts_close(gpu.reacted_count, cpu.reacted_count))
            << name << ": " << gpu.reacted_count << " vs " << cpu.reacted_count;
        EXPECT_TRUE(counts_close(gpu.fractured_count, cpu.fractured_count))
            << name << ": " << gpu.fractured_count << " vs " << cpu.fractured_count;
        EXPECT_TRUE(counts_close(gpu.melted_count, cpu.melted_count))
            << name << ": " << gpu.melted_count << " vs " << cpu.melted_count;
        EXPECT_NEAR(gpu.time, cpu.time, 1e-5f * cpu.time) << name;
        EXPECT_EQ(gpu.step_count, cpu.step_count) << name;
    }
}

// Bodies far apart (no pair forces), an attractor and a repulsor among
// them, and a light particle far out, which the cube holds in an edge cell.
ContinuumWorld3D hand_placed_world_3d() {
    ContinuumWorld3D w(1.0f);
    const struct {
        glm::vec3 p;
        std::uint8_t m;
    } placed[] = {{{0, 0, 0}, mat::RHA},    {{8, 2, -3}, mat::CU},       {{-6, 10, 4}, mat::AL},
                  {{12, -8, 6}, mat::ATTR}, {{-10, -12, -5}, mat::REPL}, {{5, 14, 9}, mat::PB},
                  {{-14, 4, -9}, mat::DU},  {{90, 6, 2}, mat::AL}};
    for (const auto& x : placed) w.push_particle(x.p, {0, 0, 0}, MaterialId{x.m}, 1, 293.0f);
    w.mass.back() = 0.05f;
    w.self_gravity_on = true;
    w.self_gravity_g = 0.02f;
    return w;
}

TEST(Gpu3DPhysics, TheDeviceSelfGravityComesBackAndMatchesTheHostField) {
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    ContinuumWorld3D w = hand_placed_world_3d();
    ContinuumWorld3D host = w;
    host.update_self_gravity();
    // Zeroed before the batch: what comes back can only be the device's.
    std::fill(w.grav_acc.begin(), w.grav_acc.end(), glm::vec3(0.0f));
    w.gpu_dirty = true;
    ASSERT_TRUE(step_batch(*e, w, 1, 0.001f).ok());
    EXPECT_EQ(e->last_batch.gravity_substeps, 1u);
    const GravityDomain dom = host.gravity_domain_params();
    EXPECT_EQ(e->last_batch.gravity_domain[0], dom.origin_x);
    EXPECT_EQ(e->last_batch.gravity_domain[3], dom.size);
    float largest = 0.0f;
    for (const glm::vec3& g : host.grav_acc) largest = std::max(largest, glm::length(g));
    ASSERT_GT(largest, 0.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        ASSERT_TRUE(all_finite(w.grav_acc[i])) << i;
        // The device lumps mass in fixed point; the host in floats.
        EXPECT_LE(glm::length(w.grav_acc[i] - host.grav_acc[i]), 2e-3f * largest)
            << "particle " << i;
    }
    // The repulsor's own negative factor turns its field: it points the
    // way the host's does, away from the bulk of the mass.
    EXPECT_GT(glm::dot(w.grav_acc[4], host.grav_acc[4]), 0.0f);
    EXPECT_GT(glm::dot(w.grav_acc[4], w.pos[4] - w.pos[0]), 0.0f);
}

// The device's 3D self-gravity as its programs define it, in double
// precision: the world's own cube, the fixed-point deposit (256 units per
// gram, at most 2000000 of one particle) with cells and fractions from
// clamped coordinates, the signed nodes at their mass centres and the
// softened sum.
std::vector<glm::dvec3> reference_gravity_3d(const ContinuumWorld3D& w) {
    const GravityDomain dom = w.gravity_domain_params();
    const float side = std::max(dom.size, 1.0f);
    const float origin[3] = {dom.origin_x, dom.origin_y, dom.origin_z};
    constexpr int N = 16;
    std::vector<std::int64_t> words(4 * 2 * N * N * N, 0);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const float m = w.mass[i];
        if (!(m > 0.0f) || !all_finite(w.pos[i])) continue;
        const float f = gravity_factor(w.material[i]);
        const float wt = std::abs(m * f);
        int cell[3];
        float frac[3];
        for (int a = 0; a < 3; ++a) {
            const float u = std::clamp((w.pos[i][a] - origin[a]) / side, 0.0f, 0.999999f);
            cell[a] = std::clamp(static_cast<int>(std::floor(u * N)), 0, N - 1);
            frac[a] = std::clamp(u * N - static_cast<float>(cell[a]), 0.0f, 1.0f);
        }
        const float q = std::clamp(std::round(wt * 256.0f), 0.0f, 2000000.0f);
        if (!(q > 0.0f)) continue;
        const std::size_t slot =
            2 * static_cast<std::size_t>((cell[2] * N + cell[1]) * N + cell[0]) + (f < 0 ? 1 : 0);
        words[4 * slot] += static_cast<std::int64_t>(q);
        for (int a = 0; a < 3; ++a)
            words[4 * slot + 1 + a] += static_cast<std::int64_t>(std::round(q * frac[a]));
    }
    const double c = double(side) / N;
    const double eps2 = 0.22 * c * c + (2.4 * w.dx) * (2.4 * w.dx);
    std::vector<glm::dvec3> out(w.size(), glm::dvec3(0.0));
    for (std::size_t i = 0; i < w.size(); ++i) {
        glm::dvec3 acc(0.0);
        for (std::size_t slot = 0; slot < words.size() / 4; ++slot) {
            const double q = double(words[4 * slot]);
            if (!(q > 0.0)) continue;
            const std::size_t cell = slot / 2;
            const std::size_t idx[3] = {cell % N, (cell / N) % N, cell / (N * N)};
            glm::dvec3 node;
            for (int a = 0; a < 3; ++a)
                node[a] = origin[a] + (double(idx[a]) + double(words[4 * slot + 1 + a]) / q) * c;
            const double m = (slot % 2 == 0 ? 1.0 : -1.0) * q / 256.0;
            const glm::dvec3 d = node - glm::dvec3(w.pos[i]);
            const double t = glm::dot(d, d) + eps2;
            acc += double(dom.g) * m * d / (t * std::sqrt(t));
        }
        out[i] = double(gravity_factor(w.material[i])) * acc;
    }
    return out;
}

TEST(Gpu3DPhysics, TheGridMatchesItsReferenceWithTheMassCap) {
    // One particle heavy enough that its deposit hits the cap of one
    // particle, which the host's own field does not have; the light one
    // far out lands in an edge cell.
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    ContinuumWorld3D w = hand_placed_world_3d();
    w.mass[5] = 9000.0f;  // 2304000 units before the cap
    ContinuumWorld3D host = w;
    host.update_self_gravity();
    const std::vector<glm::dvec3> want = reference_gravity_3d(w);
    double scale = 0.0;
    for (const glm::dvec3& a : want) scale = std::max(scale, glm::length(a));
    ASSERT_GT(scale, 0.0);
    ASSERT_TRUE(step_batch(*e, w, 1, 0.001f).ok());
    double worst_host = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_LE(glm::length(glm::dvec3(w.grav_acc[i]) - want[i]), 1e-4 * scale) << i;
        worst_host =
            std::max(worst_host, glm::length(glm::dvec3(w.grav_acc[i] - host.grav_acc[i])) / scale);
    }
    // Without the cap the device would agree with the host's field.
    EXPECT_GT(worst_host, 1e-2);
}

TEST(Gpu3DBatch, UploadGravityAndClockRules) {
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    ContinuumWorld3D w = scattered_world_3d(300);
    // Nothing to do changes nothing.
    const std::uint64_t rev = w.revision;
    ASSERT_TRUE(step_batch(*e, w, 0, 0.01f).ok());
    EXPECT_EQ(w.revision, rev);
    EXPECT_EQ(e->uploaded_count, 0u);

    // Two batches without host edits upload once.
    ASSERT_TRUE(step_batch(*e, w, 3, 0.01f).ok());
    EXPECT_TRUE(e->last_batch.uploaded);
    EXPECT_FALSE(w.gpu_dirty);
    ASSERT_TRUE(step_batch(*e, w, 3, 0.01f).ok());
    EXPECT_FALSE(e->last_batch.uploaded);
    EXPECT_EQ(w.step_count, 6u);
    EXPECT_EQ(w.revision, rev + 2);
    EXPECT_NEAR(w.time, 0.06f, 1e-6f);
    EXPECT_EQ(w.last_dt, 0.01f);

    // Gravity passes on substeps 0 and 8 of a 9-substep batch; the field
    // comes back.
    w.self_gravity_on = true;
    w.self_gravity_g = 0.05f;
    ASSERT_TRUE(step_batch(*e, w, 9, 0.01f).ok());
    EXPECT_EQ(e->last_batch.gravity_mask, (1u << 0) | (1u << 8));
    bool pulled = false;
    for (const glm::vec3& g : w.grav_acc) pulled = pulled || length_sq(g) > 0.0f;
    EXPECT_TRUE(pulled);

    // Gravity turned off: the world goes up again with a zero field.
    w.self_gravity_on = false;
    ASSERT_TRUE(step_batch(*e, w, 2, 0.01f).ok());
    EXPECT_TRUE(e->last_batch.uploaded);
    EXPECT_EQ(e->last_batch.gravity_substeps, 0u);
    for (const glm::vec3& g : w.grav_acc) EXPECT_EQ(g, glm::vec3(0.0f));
}

TEST(Gpu3DBatch, AWorldLargerThanTheDeviceStepsOnTheCpu) {
    // One particle more than the device holds: the whole batch runs on the
    // host, the last particle included.
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    const std::size_t n = VulkanPhysicsEngine3D::CAPACITY + 1;
    ContinuumWorld3D w(1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        w.push_particle(
            {4.0f * static_cast<float>(i % 64), 4.0f * static_cast<float>((i / 64) % 64),
             4.0f * static_cast<float>(i / 4096)},
            {0.02f, 0.01f, 0.0f}, MaterialId{mat::AL}, 1, 293.0f);
    }
    w.gpu_dirty = false;
    const glm::vec3 last = w.pos[n - 1];
    ContinuumWorld3D cpu = w;
    ASSERT_TRUE(step_batch(*e, w, 1, 0.02f).ok());
    EXPECT_TRUE(e->last_batch.on_cpu);
    cpu.step(0.02f);
    EXPECT_EQ(w.pos, cpu.pos);
    EXPECT_EQ(w.time, cpu.time);
    EXPECT_EQ(w.step_count, 1u);
    EXPECT_NE(w.pos[n - 1], last);
    EXPECT_TRUE(w.gpu_dirty);
}

TEST(Gpu3DBatch, ADeviceFaultLeavesTheWorldAsItWasAndTheCpuTakesOver) {
    std::unique_ptr<VulkanPhysicsEngine3D> e = open_test_engine_3d();
    ASSERT_TRUE(e);
    ContinuumWorld3D w = scattered_world_3d(64, 0.9f);
    ASSERT_TRUE(step_batch(*e, w, 2, 0.01f).ok());
    const ContinuumWorld3D before = w;
    e->vk.vkQueueSubmit = [](VkQueue, std::uint32_t, const VkSubmitInfo*, VkFence) {
        return VK_ERROR_DEVICE_LOST;
    };
    const GpuBatchResult r = step_batch(*e, w, 3, 0.01f);
    EXPECT_EQ(r.device_fault, "vkQueueSubmit: VK_ERROR_DEVICE_LOST");
    EXPECT_EQ(w.pos, before.pos);
    EXPECT_EQ(w.energy, before.energy);
    EXPECT_EQ(w.step_count, before.step_count);
    EXPECT_TRUE(w.gpu_dirty);

    ContinuumWorld3D cpu = w;
    for (int k = 0; k < 3; ++k) cpu.step(0.01f);
    const std::optional<std::string> fault = step_world_3d(e, w, 3, 0.01f);
    ASSERT_TRUE(fault);
    EXPECT_EQ(*fault, "vkQueueSubmit: VK_ERROR_DEVICE_LOST");
    EXPECT_FALSE(e) << "the engine is dropped";
    EXPECT_EQ(w.pos, cpu.pos);
    EXPECT_EQ(w.energy, cpu.energy);
    EXPECT_EQ(w.step_count, before.step_count + 3);

    // Without an engine the world steps on the CPU, marked changed.
    ContinuumWorld3D again = cpu;
    again.gpu_dirty = false;
    for (int k = 0; k < 2; ++k) cpu.step(0.01f);
    EXPECT_FALSE(step_world_3d(e, again, 2, 0.01f));
    EXPECT_EQ(again.pos, cpu.pos);
    EXPECT_TRUE(again.gpu_dirty);
}

}  // namespace
}  // namespace quilm
