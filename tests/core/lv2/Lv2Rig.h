/*
 * Stands in for a host so that tests can run the plug-in block by block and look at what it sends
 * back. Host supplies the feature structs and keeps the URI numbers, the log and the queue of
 * scheduled jobs; Rig owns a Host and one instance built against it. Input set through midi() and
 * port() takes effect in the next block(), which runs the plug-in and leaves its notifications in
 * a buffer that the query methods read until the block after. Jobs scheduled meanwhile stay queued
 * until work() runs them. The C callbacks find their object through an opaque handle, so neither
 * object may move.
 */
#pragma once
// One LV2 plug-in instance driven as an LV2 host drives it, through the
// descriptor's C interface only: URID map, log, worker schedule, atom
// sequences for MIDI in and the notification port out, the control ports
// and state save and restore through a map of the host's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "core/lv2/Lv2Plugin.h"
#include "core/lv2/Lv2Ports.h"

namespace lv2_test {

using namespace ivorel;
using namespace ivorel::lv2;

// A saved state: key URI -> (type URI, bytes).
struct StateValue {
    std::string type;
    // Kept as raw bytes, with the type as a URI, so a state saved through one Rig can be restored
    // through another whose Host numbers its URIs differently.
    std::vector<uint8_t> bytes;
};
using State = std::map<std::string, StateValue>;

class Host {
public:
    Host() {
        // A lambda without captures converts to the plain C function pointer the struct needs; the
        // handle carries the object instead.
        map_ = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*>(h)->id(uri); }};
        log_ = {this, &Host::printfLog, &Host::vprintfLog};
        schedule_ = {this, &Host::scheduleWork};
        features_[0] = {LV2_URID__map, &map_};
        features_[1] = {LV2_LOG__log, &log_};
        features_[2] = {LV2_WORKER__schedule, &schedule_};
        for (int i = 0; i < 3; ++i) list_[i] = &features_[i];
        jobs.reserve(64);
        // LV2 feature lists end with a null pointer, which is how the plug-in finds the end.
        list_[3] = nullptr;
    }
    // The feature structs hold pointers to this object and its members, so a copy would hand out
    // the address of the original.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    LV2_URID id(const std::string& uri) {
        auto it = ids_.find(uri);
        if (it != ids_.end()) return it->second;
        // The URI is stored first, so its number is its index plus one: the third new URI gets 3
        // and uri(3) reads uris_[2]. Zero is never given out, as LV2 reserves it for no URID.
        uris_.push_back(uri);
        return ids_[uri] = static_cast<LV2_URID>(uris_.size());
    }
    // An unknown number gives the empty string. The reference may go stale once id() adds another
    // URI, because the vector can reallocate; copy the string to keep it.
    const std::string& uri(LV2_URID id) const {
        static const std::string none;
        return id >= 1 && id <= uris_.size() ? uris_[id - 1] : none;
    }
    // Features: every one, or without the worker.
    const LV2_Feature* const* features(bool withWorker = true) {
        if (!withWorker) {
            // The worker's entry is the last of the three, so the shorter list takes the first two
            // and ends there.
            noWorker_[0] = &features_[0];
            noWorker_[1] = &features_[1];
            noWorker_[2] = nullptr;
            return noWorker_;
        }
        return list_;
    }

    std::vector<std::string> log;
    // Every job the plug-in scheduled so far.
    int scheduled = 0;
    // Scheduled, not yet worked; room for 64 without allocating (the plug-in
    // schedules from its audio callback).
    struct Job {
        uint32_t size;
        // Stored inline so that queueing a job copies into reserved room and needs no heap.
        uint8_t bytes[64];
    };
    std::vector<Job> jobs;

private:
    static int vprintfLog(LV2_Log_Handle h, LV2_URID, const char* fmt, va_list ap) {
        // Longer messages are cut to 1023 characters in the log, while the return value is still
        // the full length, as with printf.
        char text[1024];
        const int n = std::vsnprintf(text, sizeof text, fmt, ap);
        static_cast<Host*>(h)->log.push_back(text);
        return n;
    }
    static int printfLog(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        const int n = vprintfLog(h, type, fmt, ap);
        va_end(ap);
        return n;
    }
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
        auto& jobs = static_cast<Host*>(h)->jobs;
        // Counted before the check below, so a refused job counts as well.
        ++static_cast<Host*>(h)->scheduled;
        // The queue is full when it reaches its capacity, so push_back never has to grow it. A
        // 64-byte job fits; one of 65 bytes is refused.
        if (size > sizeof(Job::bytes) || jobs.size() == jobs.capacity()) return LV2_WORKER_ERR_NO_SPACE;
        jobs.push_back(Job{size, {}});
        std::memcpy(jobs.back().bytes, data, size);
        return LV2_WORKER_SUCCESS;
    }

    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_Log_Log log_{};
    LV2_Worker_Schedule schedule_{};
    LV2_Feature features_[3]{};
    const LV2_Feature* list_[4]{};
    const LV2_Feature* noWorker_[3]{};
};

class Rig {
public:
    // The instance, its ports connected (control ports at their defaults).
    // `autoWork`: after each block the host works the scheduled jobs and
    // hands their responses back, as a host's worker does between blocks.
    explicit Rig(bool autoWork = true, const std::string& bundle = "", double rate = 44100, bool withWorker = true)
        : autoWork_(autoWork) {
        d_ = pluginDescriptor();
        handle_ = d_->instantiate(d_, rate, bundle.c_str(), host.features(withWorker));
        EXPECT_NE(handle_, nullptr);
        // A constructor cannot return a failure, so the test is marked failed above and the rest
        // of the setup is left out; the destructor checks for the same null.
        if (!handle_) return;
        state_ = static_cast<const LV2_State_Interface*>(d_->extension_data(LV2_STATE__interface));
        worker_ = static_cast<const LV2_Worker_Interface*>(d_->extension_data(LV2_WORKER__interface));
        sequenceType_ = host.id(LV2_ATOM__Sequence);
        midiType_ = host.id(LV2_MIDI__MidiEvent);
        pending_.reserve(256);
        // Both buffers get their final size before their addresses are connected below. Resizing
        // them later could leave the plug-in with stale pointers.
        in_.assign(16384, 0);
        notify_.assign(16384, 0);
        // Port slot p belongs to table entry kFirstPortParameter + p, so the slots run in table
        // order.
        for (int p = 0; p < kParameterPorts; ++p) ports[p] = kParameterTable[kFirstPortParameter + p].initial;
        d_->connect_port(handle_, kControlIn, in_.data());
        d_->connect_port(handle_, kNotifyOut, notify_.data());
        for (int p = 0; p < kParameterPorts; ++p) d_->connect_port(handle_, kFirstParameterPort + p, &ports[p]);
    }
    ~Rig() {
        // Runs before the members are destroyed, so the Host's features are still there while the
        // plug-in cleans up.
        if (handle_) d_->cleanup(handle_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A void pointer has to be cast back to the type it was made from, here PanelAccess, before
    // the downcast. Going straight to Lv2Plugin would miss any base class offset.
    Lv2Plugin& plugin() { return *static_cast<Lv2Plugin*>(static_cast<PanelAccess*>(handle_)); }
    Session& session() { return plugin().session(); }
    // Takes a parameter index, not a port number, and only for parameters that have a port. The
    // plug-in is connected to this very float, so a write needs no further call.
    float& port(int index) { return ports[portOf(index) - kFirstParameterPort]; }

    struct Msg {
        int offset, status, d1, d2;
    };
    // Messages gather until the next block and go out in the order given; nothing sorts them by
    // offset.
    void midi(std::initializer_list<Msg> msgs) {
        for (const Msg& m : msgs) pending_.push_back(m);
    }

    // One block of `frames`; returns its peak (left channel kept in `left`).
    // Allocates nothing itself once a block of this size ran.
    float block(int frames = 256) {
        left.resize(frames);
        right.resize(frames);
        std::fill(left.begin(), left.end(), 0.f);
        std::fill(right.begin(), right.end(), 0.f);
        // Connected anew for each block, since the resize above may have moved the samples.
        d_->connect_port(handle_, kAudioLeft, left.data());
        d_->connect_port(handle_, kAudioRight, right.data());
        writeInput();
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        notify->atom.type = 0;
        // LV2 has the host put the room available into the size of an output atom: 16384 minus the
        // 8-byte header is 16376. The type 0 above lets the readers recognise a block in which no
        // sequence was written.
        notify->atom.size = static_cast<uint32_t>(notify_.size() - sizeof(LV2_Atom));
        d_->run(handle_, static_cast<uint32_t>(frames));
        if (autoWork_) work();
        float peak = 0.f;
        for (int i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        return peak;
    }
    // The host's worker: works every scheduled job, then hands the responses back.
    void work() {
        const std::vector<Host::Job> jobs = host.jobs;
        // The jobs are copied and the queue cleared, not moved away, because clear() keeps the
        // capacity that scheduleWork tests against. A job scheduled while these run waits for the
        // next call.
        host.jobs.clear();
        std::vector<std::vector<uint8_t>> responses;
        for (const auto& j : jobs) worker_->work(handle_, &Rig::respond, &responses, j.size, j.bytes);
        // Responses are delivered only after every job has run, in the order they were given.
        for (const auto& r : responses) worker_->work_response(handle_, static_cast<uint32_t>(r.size()), r.data());
    }

    // The patch:Set messages of the last block: parameter name -> value.
    std::map<std::string, float> notifications() {
        // When a parameter was sent more than once in the block, the last value stays.
        std::map<std::string, float> out;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        if (seq->atom.type != host.id(LV2_ATOM__Sequence)) return out;
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            if (ev->body.type != host.id(LV2_ATOM__Object)) continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            if (obj->body.otype != host.id(LV2_PATCH__Set)) continue;
            // Both start as null because lv2_atom_object_get fills in only the properties it
            // finds; the check after it relies on that.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(obj, host.id(LV2_PATCH__property), &property, host.id(LV2_PATCH__value), &value, 0);
            if (!property || !value || property->type != host.id(LV2_ATOM__URID) ||
                value->type != host.id(LV2_ATOM__Float))
                continue;
            const std::string key = host.uri(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            // The prefix is cut off by length alone, so property URIs must begin with
            // kParameterPrefix.
            out[key.substr(std::strlen(kParameterPrefix))] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        }
        return out;
    }

    // Whether the last block sent state:StateChanged.
    bool stateChangedSent() {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        if (seq->atom.type != host.id(LV2_ATOM__Sequence)) return false;
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            if (ev->body.type == host.id(LV2_ATOM__Object) &&
                reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype == host.id(LV2_STATE__StateChanged))
                return true;
        }
        return false;
    }

    // A UI of the host's showing the panel: its port writes are recorded.
    struct UiWrite {
        int index;  // the parameter
        float value;
        bool operator==(const UiWrite&) const = default;
    };
    void openUi() {
        plugin().setPortWriter(
            [](void* context, uint32_t port, float value) {
                // The port number is turned back into a parameter index, so a recorded write can
                // be passed to port(). Recording leaves the ports as they are until hostFollows().
                static_cast<Rig*>(context)->uiWrites_.push_back({indexOfPort(static_cast<int>(port)), value});
            },
            this);
    }
    // The UI's idle call: the port writes it makes.
    std::vector<UiWrite> uiIdle() {
        // Also puts the vector back into a known state after the previous call moved its contents
        // out.
        uiWrites_.clear();
        plugin().writeChangesToHost();
        return std::move(uiWrites_);
    }
    // The host follows the UI's writes: its ports take the values.
    void hostFollows(const std::vector<UiWrite>& writes) {
        for (const UiWrite& w : writes) port(w.index) = w.value;
    }

    State save() {
        State s;
        // The plug-in calls store() during this call, with this Rig as the handle, and the values
        // gather in saved_.
        EXPECT_EQ(state_->save(handle_, &Rig::store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                  LV2_STATE_SUCCESS);
        saving_ = nullptr;
        return std::move(saved_);
    }
    LV2_State_Status restore(const State& s) {
        // retrieve() reads through this pointer, so it must be set before the call. It is cleared
        // afterwards because the caller's State may not live on.
        restoring_ = &s;
        const LV2_State_Status status = state_->restore(handle_, &Rig::retrieve, this, 0, nullptr);
        restoring_ = nullptr;
        return status;
    }

    Host host;
    float ports[kParameterPorts] = {};
    std::vector<float> left, right;

private:
    void writeInput() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in_.data());
        seq->atom.type = sequenceType_;
        // The size leaves out the atom header but includes the 8-byte sequence body, so the first
        // event lands at byte 16.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        for (const Msg& m : pending_) {
            // Program change and channel pressure carry a single data byte: 0xC5 masks to 0xC0 and
            // gives size 2.
            const bool two = (m.status & 0xF0) == 0xC0 || (m.status & 0xF0) == 0xD0;
            const uint32_t size = two ? 2 : 3;
            auto* ev = reinterpret_cast<LV2_Atom_Event*>(in_.data() + sizeof(LV2_Atom) + seq->atom.size);
            ev->time.frames = m.offset;
            ev->body.type = midiType_;
            ev->body.size = size;
            auto* bytes = reinterpret_cast<uint8_t*>(ev + 1);
            bytes[0] = static_cast<uint8_t>(m.status);
            bytes[1] = static_cast<uint8_t>(m.d1);
            if (!two) bytes[2] = static_cast<uint8_t>(m.d2);
            // Events start on 8-byte boundaries: a 16-byte header plus 3 bytes is 19, padded to
            // 24, so the second event starts at byte 40. The event's own size stays 3. The caller
            // must keep to the 682 messages that fit into the buffer.
            seq->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + size));
        }
        pending_.clear();
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
        const auto* b = static_cast<const uint8_t*>(data);
        // Copied because the plug-in's data need not outlast this call, while the response is
        // delivered later.
        static_cast<std::vector<std::vector<uint8_t>>*>(h)->emplace_back(b, b + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                  uint32_t) {
        auto* rig = static_cast<Rig*>(h);
        const auto* b = static_cast<const uint8_t*>(value);
        rig->saved_[rig->host.uri(key)] = StateValue{rig->host.uri(type), std::vector<uint8_t>(b, b + size)};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
        auto* rig = static_cast<Rig*>(h);
        auto it = rig->restoring_->find(rig->host.uri(key));
        // Null tells the plug-in that the key is not in the state; size, type and flags are then
        // left untouched.
        if (it == rig->restoring_->end()) return nullptr;
        *size = it->second.bytes.size();
        *type = rig->host.id(it->second.type);
        *flags = LV2_STATE_IS_POD;
        // Points into the State given to restore(), so no copy is made and the bytes hold at least
        // until that call returns.
        return it->second.bytes.data();
    }

    const LV2_Descriptor* d_ = nullptr;
    LV2_Handle handle_ = nullptr;
    const LV2_State_Interface* state_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    bool autoWork_;
    LV2_URID sequenceType_ = 0, midiType_ = 0;
    std::vector<uint8_t> in_, notify_;
    std::vector<Msg> pending_;
    std::vector<UiWrite> uiWrites_;
    State saved_;
    const State* saving_ = nullptr;
    const State* restoring_ = nullptr;
};

}  // namespace lv2_test
