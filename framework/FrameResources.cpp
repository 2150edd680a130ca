#include "FrameResources.h"

#include <algorithm>

void FrameResources::Build(BuildStep step, gl::Program& program, gl::ProgramDesc desc) {
    const auto after = std::upper_bound(built.begin(), built.end(), step,
                                        [](BuildStep s, const Built& b) { return s < b.step; });
    built.insert(after, Built{step, &program, std::move(desc)});
    held.emplace_back(&program);
}

bool FrameResources::BuildPrograms() {
    for (Built& b : built)
        if (!b.program->Build(b.desc)) return false;
    return true;
}

namespace {
struct ReleaseOne {
    void operator()(gl::Program* p) const { p->Release(); }
    void operator()(RenderTarget* t) const { t->Release(); }
    void operator()(gl::PingPong* p) const { p->Release(); }
    void operator()(PoolSlot* s) const { s->Release(); }
    void operator()(const std::function<void()>& release) const { release(); }
};
}  // namespace

void FrameResources::Release() {
    for (const Held& h : held) std::visit(ReleaseOne{}, h);
    field.Release();
    for (TargetGroup& g : groups) g.Release();
}
