/*
 * Keeps one flag per thread; scopes restore the previous value, so leaving a nested scope keeps it
 * set.
 */
#include "core/instrument/AudioThread.h"

namespace ivorel {

namespace {
thread_local bool tlsAudioThread = false;
}

bool onAudioThread() { return tlsAudioThread; }

AudioThreadScope::AudioThreadScope() : previous_(tlsAudioThread) { tlsAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { tlsAudioThread = previous_; }

}  // namespace ivorel
