// The batched voice loops for every x86 processor: four voices per SSE2
// vector, up to four vectors per batch, and the scalar loops for a single
// voice. (Elsewhere the same loops in plain vector code.)
#include "engine/VoiceKernelIsa.h"

namespace ivorel {
namespace {
using Isa = Lanes4Isa;
namespace lanes1 {
using Isa = PortableIsa<1>;
}  // namespace lanes1
}  // namespace
}  // namespace ivorel

#include "engine/VoiceKernelLoops.h"
#define IVOREL_LOOPS_NAMESPACE lanes1
#include "engine/VoiceKernelLoops.h"
#undef IVOREL_LOOPS_NAMESPACE

namespace ivorel {
void renderVoiceBatchSse2(const VoiceBatch& batch, float* left, float* right, int count) {
    if (batch.lanes == 1 && batch.n <= batchCapacity(1))
        lanes1::renderBatch(batch, left, right, count);
    else
        renderBatch(batch, left, right, count);
}
}  // namespace ivorel
