#include "core/lv2/Lv2Plugin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include "core/base/Paths.h"
#include "core/base/FileRead.h"
#include "core/lv2/Lv2State.h"
#include "platform/settings/Settings.h"

namespace ivorel::lv2 {

namespace {

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

// The folder part of a path without its trailing separator.
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

Lv2Plugin* Lv2Plugin::create(double rate, const char* bundlePath, const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    if (!map) return nullptr;
    auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(feature(features, LV2_LOG__log)));
    auto* schedule = static_cast<LV2_Worker_Schedule*>(const_cast<void*>(feature(features, LV2_WORKER__schedule)));
    return new (std::nothrow) Lv2Plugin(rate, bundlePath ? bundlePath : "", map, log, schedule);
}

Lv2Plugin::Lv2Plugin(double rate, const char* bundlePath, LV2_URID_Map* map, LV2_Log_Log* log,
                     LV2_Worker_Schedule* schedule)
    : rate_(rate),
      bundlePath_(bundlePath),
      schedule_(schedule),
      urid_{},
      session_(*this, static_cast<float>(rate), Session::kWithEditor) {
    lv2_log_logger_init(&logger_, map, log);
    lv2_atom_forge_init(&forge_, map);
    const auto m = [&](const char* uri) { return map->map(map->handle, uri); };
    urid_.midiEvent = m(LV2_MIDI__MidiEvent);
    urid_.atomChunk = m(LV2_ATOM__Chunk);
    urid_.atomInt = m(LV2_ATOM__Int);
    urid_.atomLong = m(LV2_ATOM__Long);
    urid_.atomString = m(LV2_ATOM__String);
    urid_.atomFloat = m(LV2_ATOM__Float);
    urid_.atomUrid = m(LV2_ATOM__URID);
    urid_.stateChanged = m(LV2_STATE__StateChanged);
    urid_.bank = m(kStateBank);
    urid_.program = m(kStateProgram);
    urid_.learnMap = m(kStateLearnMap);
    urid_.sampleSet = m(kStateSampleSet);
    // The program the session selected at creation is the state the host starts from.
    stateChanged_.store(false, std::memory_order_relaxed);
}

Lv2Plugin::~Lv2Plugin() = default;

// The installation the VST 2 plug-in uses too: named by the environment or
// the settings, else found from the bundle: the bundle itself, the folder
// beside it, PREFIX when the bundle sits in PREFIX/lib/lv2 of an installation
// in PREFIX, or PREFIX/bin (the build's own layout).
std::string Lv2Plugin::installFolder() const {
    std::string named;
    if (const char* env = std::getenv("IVOREL_INSTALL_PATH");
        (env && *env) || (platform::readSetting("InstallPath", named) && !named.empty()))
        return platform::installPath();
    std::string bundle = bundlePath_;
    if (char* real = bundle.empty() ? nullptr : realpath(bundle.c_str(), nullptr)) {
        bundle = real;
        std::free(real);
    }
    const std::string beside = parentFolder(bundle);
    const std::string prefix = parentFolder(parentFolder(beside));
    for (const std::string& folder : {bundle, beside, prefix, joinPath(prefix, "bin")})
        if (isRegularFile(joinPath(folder, "sf.txt"))) return folder;
    return beside;
}

void Lv2Plugin::connect(uint32_t port, void* data) {
    switch (port) {
        case kControlIn: controlIn_ = static_cast<const LV2_Atom_Sequence*>(data); break;
        case kNotifyOut: notifyOut_ = static_cast<LV2_Atom_Sequence*>(data); break;
        case kAudioLeft: audio_[0] = static_cast<float*>(data); break;
        case kAudioRight: audio_[1] = static_cast<float*>(data); break;
        default:
            if (indexOfPort(static_cast<int>(port)) >= 0)
                ports_[port - kFirstParameterPort] = static_cast<const float*>(data);
            break;
    }
}

void Lv2Plugin::readPorts() {
    for (int p = 0; p < kParameterPorts; ++p) {
        if (!ports_[p]) continue;
        const float v = *ports_[p];
        const int index = kFirstPortParameter + p;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (!portsSeen_) {
            // The first block: a port the host left at its default does not
            // replace the program's value; one it set before does.
            lastPort_[p] = v;
            portValue_[p].store(kEcho | bits, std::memory_order_relaxed);
            if (v != kParameterTable[index].initial) applyPort(index, v);
            continue;
        }
        // Bitwise, so a NaN the host holds is applied once, not every block.
        if (std::memcmp(&v, &lastPort_[p], sizeof v) == 0) continue;
        lastPort_[p] = v;
        portValue_[p].store(kEcho | bits, std::memory_order_relaxed);
        // The host following the UI's write of a value the instrument set
        // itself: nothing to apply, even if a newer value (written next)
        // replaced it since.
        uint64_t echo = kEcho | bits;
        if (echo_[p].compare_exchange_strong(echo, 0, std::memory_order_relaxed)) continue;
        const float current = session_.currentValue(index);
        if (std::memcmp(&v, &current, sizeof v) == 0) continue;
        applyPort(index, v);
    }
    portsSeen_ = true;
}

// A value the host set on a port: the instrument takes it (a host-set
// sample set loads, on the worker, instead of leaving the instrument silent
// until the next program change), and nobody is told of it but the
// notification port: the host knows its own value.
void Lv2Plugin::applyPort(int index, float value) {
    applyingPort_.store(index, std::memory_order_relaxed);
    session_.setValue(index, value);
    if (index == kMultisample) session_.instrument().requestSampleSetLoad();
    applyingPort_.store(-1, std::memory_order_relaxed);
    // A value of the instrument's own the UI has not written yet is replaced by the host's.
    toHost_.fetch_and(~(uint64_t{1} << (index - kFirstPortParameter)), std::memory_order_relaxed);
}

void Lv2Plugin::takeMidi() {
    if (!controlIn_) return;
    int n = 0;
    LV2_ATOM_SEQUENCE_FOREACH(controlIn_, ev) {
        if (ev->body.type != urid_.midiEvent || ev->body.size == 0) continue;
        const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
        const int status = bytes[0];
        if (status < 0x80 || status >= 0xF0) continue;
        MidiMessage& m = midi_[n];
        m.status = status;
        m.data1 = ev->body.size > 1 ? bytes[1] : 0;
        m.data2 = ev->body.size > 2 ? bytes[2] : 0;
        m.offset = static_cast<int>(std::min<int64_t>(ev->time.frames, std::numeric_limits<int>::max()));
        if (++n == kMidiPerBlock) {
            session_.instrument().receiveMidi({midi_, static_cast<std::size_t>(n)});
            n = 0;
        }
    }
    session_.instrument().receiveMidi({midi_, static_cast<std::size_t>(n)});
}

void Lv2Plugin::run(uint32_t frames) {
    readPorts();
    takeMidi();
    if (audio_[0] && audio_[1] && frames > 0)
        session_.instrument().render(audio_, static_cast<int>(std::min<uint32_t>(frames, 1u << 30)), true);
    writeNotifications();
}

// A state:StateChanged on the notification port when the state changed in
// a way the host cannot know, so it marks its session modified. (The values
// themselves reach the host through the UI's port writes: hosts own the
// input control ports and take no patch:Set for them.)
void Lv2Plugin::writeNotifications() {
    if (!notifyOut_) return;
    const uint32_t capacity = notifyOut_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(notifyOut_), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (!lv2_atom_forge_sequence_head(&forge_, &sequence, 0)) return;
    if (stateChanged_.exchange(false, std::memory_order_relaxed)) {
        LV2_Atom_Forge_Frame object;
        if (lv2_atom_forge_frame_time(&forge_, 0) && lv2_atom_forge_object(&forge_, &object, 0, urid_.stateChanged))
            lv2_atom_forge_pop(&forge_, &object);
        else
            stateChanged_.store(true, std::memory_order_relaxed);  // no room: with the next block
    }
    lv2_atom_forge_pop(&forge_, &sequence);
}

void Lv2Plugin::valueChanged(int index, float) {
    const bool fromPort = applyingPort_.load(std::memory_order_relaxed) == index;
    if (!fromPort && !restoring_.load(std::memory_order_relaxed)) stateChanged_.store(true, std::memory_order_relaxed);
    if (!hasPort(index)) return;
    if (!fromPort) toHost_.fetch_or(uint64_t{1} << (index - kFirstPortParameter), std::memory_order_relaxed);
}

void Lv2Plugin::programChanged(int) {
    if (!restoring_.load(std::memory_order_relaxed)) stateChanged_.store(true, std::memory_order_relaxed);
}

void Lv2Plugin::stateChanged() { stateChanged_.store(true, std::memory_order_relaxed); }

void Lv2Plugin::reportToHost(int index, float value) {
    PortWriter writer = writer_.load(std::memory_order_relaxed);
    if (!hasPort(index) || !writer) return;
    writePort(writer, index, value);
    toHost_.fetch_and(~(uint64_t{1} << (index - kFirstPortParameter)), std::memory_order_relaxed);
}

void Lv2Plugin::writePort(PortWriter writer, int index, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    echo_[index - kFirstPortParameter].store(kEcho | bits, std::memory_order_relaxed);
    writer(writerContext_.load(std::memory_order_relaxed), static_cast<uint32_t>(portOf(index)), value);
}

// The values the instrument set itself go to the host as the UI's writes to
// their ports: LV2 hosts own the input control ports and follow a UI's
// writes, not the plug-in's patch messages.
void Lv2Plugin::writeChangesToHost() {
    PortWriter writer = writer_.load(std::memory_order_relaxed);
    if (!writer) return;
    uint64_t bits = toHost_.exchange(0, std::memory_order_relaxed);
    for (int p = 0; bits && p < kParameterPorts; ++p) {
        if (!(bits & (uint64_t{1} << p))) continue;
        bits &= ~(uint64_t{1} << p);
        const int index = kFirstPortParameter + p;
        const float value = session_.currentValue(index);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // A value the host's port holds already needs no write (which a host may take for an edit).
        if (portValue_[p].load(std::memory_order_relaxed) != (kEcho | bits)) writePort(writer, index, value);
    }
}

void Lv2Plugin::setPortWriter(PortWriter writer, void* context) {
    writerContext_.store(context, std::memory_order_relaxed);
    writer_.store(writer, std::memory_order_relaxed);
}

// --- worker -----------------------------------------------------------------

// The work and its answer carry the load as plain bytes (a SetLoad).
bool Lv2Plugin::scheduleSampleSetLoad(const SetLoad& load) {
    if (!schedule_) return false;
    return schedule_->schedule_work(schedule_->handle, sizeof load, &load) == LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Plugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                                  const void* data) {
    if (size != sizeof(SetLoad) || !data) return LV2_WORKER_ERR_UNKNOWN;
    SetLoad load;
    std::memcpy(&load, data, sizeof load);
    session_.instrument().loadSampleSetOffAudioThread(load);
    return respond(handle, sizeof load, &load);
}

LV2_Worker_Status Lv2Plugin::workResponse(uint32_t size, const void* data) {
    if (size != sizeof(SetLoad) || !data) return LV2_WORKER_ERR_UNKNOWN;
    SetLoad load;
    std::memcpy(&load, data, sizeof load);
    session_.instrument().sampleSetLoaded(load);
    return LV2_WORKER_SUCCESS;
}

// --- state --------------------------------------------------------------------

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const SavedState s = captureState(session_);
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    LV2_State_Status status = store(handle, urid_.bank, s.bank->data(), s.bank->size(), urid_.atomChunk, flags);
    if (status != LV2_STATE_SUCCESS) return status;
    const int32_t program = static_cast<int32_t>(*s.program);
    status = store(handle, urid_.program, &program, sizeof program, urid_.atomInt, flags);
    if (status != LV2_STATE_SUCCESS) return status;
    status = store(handle, urid_.learnMap, s.learnMap->data(), s.learnMap->size(), urid_.atomChunk, flags);
    if (status != LV2_STATE_SUCCESS) return status;
    if (s.sampleSet)
        status = store(handle, urid_.sampleSet, s.sampleSet->c_str(), s.sampleSet->size() + 1, urid_.atomString, flags);
    return status;
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    SavedState s;
    std::string error;
    const auto get = [&](LV2_URID key, uint32_t& type, std::size_t& size) {
        uint32_t flags = 0;
        return retrieve(handle, key, &size, &type, &flags);
    };
    uint32_t type = 0;
    std::size_t size = 0;
    if (const void* v = get(urid_.bank, type, size)) {
        if (type != urid_.atomChunk)
            error = "the bank is not a chunk";
        else
            s.bank.emplace(static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
    }
    if (const void* v = get(urid_.program, type, size); v && error.empty()) {
        if (type == urid_.atomInt && size == sizeof(int32_t)) {
            int32_t p;
            std::memcpy(&p, v, sizeof p);
            s.program = p;
        } else if (type == urid_.atomLong && size == sizeof(int64_t)) {
            int64_t p;
            std::memcpy(&p, v, sizeof p);
            s.program = p;
        } else {
            error = "the program is not an integer";
        }
    }
    if (const void* v = get(urid_.learnMap, type, size); v && error.empty()) {
        if (type != urid_.atomChunk)
            error = "the controller map is not a chunk";
        else
            s.learnMap.emplace(static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
    }
    if (const void* v = get(urid_.sampleSet, type, size); v && error.empty()) {
        const char* text = static_cast<const char*>(v);
        if (type != urid_.atomString || size == 0 || text[size - 1] != 0)
            error = "the sample-set name is not a string";
        else
            s.sampleSet.emplace(text);
    }
    if (error.empty()) error = checkState(s);
    if (!error.empty()) {
        lv2_log_error(&logger_, "Ivorel: state not restored: %s\n", error.c_str());
        return LV2_STATE_ERR_BAD_TYPE;
    }
    restoring_.store(true, std::memory_order_relaxed);
    applyState(session_, s);
    restoring_.store(false, std::memory_order_relaxed);
    return LV2_STATE_SUCCESS;
}

}  // namespace ivorel::lv2
