// The calling thread's share of the processors when they are busy.
#pragma once

namespace tovani {

// Lowers the calling thread's scheduling priority (a higher nice value) for
// the rest of the thread's life; the other threads keep theirs. An ordinary
// process cannot raise it back, so call it only on a thread that ends with
// the work it was lowered for. Best effort: a refusal changes nothing.
void LowerThreadPriority();

}  // namespace tovani
