#pragma once
// Marks the host's audio callbacks, so that operations called from other
// threads (program changes, editor actions) can hand their voice and effect
// resets to the audio thread instead of racing it.
namespace ivorel {

bool onAudioThread();

class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool previous_;
};

}  // namespace ivorel
