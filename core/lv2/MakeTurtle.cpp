// Writes the LV2 bundle's Turtle at build time: manifest.ttl, Ivorel.ttl
// (the ports from the parameter table) and presets.ttl (one preset per
// factory program, named as the program).
//
//   ivorel-lv2-turtle BUNDLE-FOLDER CONTENT-FOLDER
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/base/FileRead.h"
#include "core/base/Paths.h"
#include "core/lv2/Lv2Ports.h"
#include "programs/ProgramBank.h"

namespace {

using namespace ivorel;
using namespace ivorel::lv2;

// Each of the three files starts with these lines, because a Turtle prefix holds only within its
// own document. The presets file adds owl and rdf after them.
const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A Turtle string literal of bytes: valid UTF-8 stays, other bytes are read
// as Latin-1; quotes, backslashes and control characters are escaped.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Either character would end or alter the quoted string, so a backslash goes in front of
        // it.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            // A control character becomes one blank, since a string in single double quotes may
            // not hold a raw line break. A name with a newline in it thus stays on one line.
            out += ' ';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The lead byte tells how many continuation bytes must follow. 0x80 to 0xc1 and 0xf5
            // upwards cannot start a UTF-8 sequence; they give 0 and go straight to the Latin-1
            // branch.
            const std::size_t extra = (c >= 0xc2 && c <= 0xdf)   ? 1
                                      : (c >= 0xe0 && c <= 0xef) ? 2
                                      : (c >= 0xf0 && c <= 0xf4) ? 3
                                                                 : 0;
            bool valid = extra > 0;
            // The length test comes before the byte is read, so a sequence cut off by the end of
            // the string counts as invalid and is not read past.
            for (std::size_t k = 1; valid && k <= extra; ++k)
                valid = i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xc0) == 0x80;
            if (valid) {
                out.append(bytes, i, extra + 1);
                // Steps over the continuation bytes just copied; the loop's own increment steps
                // over the lead byte.
                i += extra;
            } else {
                // A Latin-1 byte becomes the two UTF-8 bytes of the same code point. For example
                // 0xe9 followed by a blank fails the test above: 0xe9 >> 6 is 3 and gives 0xc3,
                // the low six bits 0x29 give 0xa9, and the blank is handled in the next round.
                out += static_cast<char>(0xc0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3f));
            }
        }
    }
    return out + "\"";
}

// Nine significant digits are enough to read the same float back. Turtle takes a number without
// point or exponent as an integer, so ".0" is added to keep it a decimal: 1 becomes "1.0", while
// 0.5 and 1e-05 stay as printed.
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The manifest and the presets file both form a preset's URI here, and the two must agree for a
// host to find the preset's data. Program 7 ends in "#program0007". That ending takes 12
// characters and the terminator one, so kPluginUri may have at most 51 before the number would be
// cut off.
std::string presetUri(int p) {
    char text[64];
    std::snprintf(text, sizeof text, "%s#program%04d", kPluginUri, p);
    return text;
}

// The factory programs as the plug-in loads them: soundpack 0 from program 0,
// each further installed soundpack in the next block of 256.
int loadFactory(const std::string& content, ProgramBank& bank) {
    int next = 0;
    for (int n = 0; n <= 3; ++n) {
        const std::string file = joinPath(content, "IvorelSoundpack" + std::to_string(n) + ".bnk");
        // A soundpack that is not installed takes no block: with 0 and 2 present, soundpack 2
        // starts at program 256.
        if (!isRegularFile(file)) continue;
        // A file that is there but does not open ends the search, and the programs counted so far
        // remain the result.
        if (!bank.openSoundpack(file, next)) break;
        next += kProgramsPerBlock;
    }
    // The first free program number is also the count of programs, in whole blocks; it is 0 when
    // nothing was loaded.
    return next;
}

bool write(const std::string& path, const std::string& text) {
    // Binary mode keeps each line end a single byte on every platform. If the file cannot be
    // opened the stream is already in a failed state, the output does nothing and the result is
    // false.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// Builds all three texts in memory first and writes them at the end. Returns 2 for wrong
// arguments, 1 when a file cannot be written and 0 otherwise; a content folder without soundpacks
// is no error and gives a bundle without presets.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ivorel-lv2-turtle BUNDLE-FOLDER CONTENT-FOLDER\n";
        return 2;
    }
    const std::string bundle = argv[1];
    // Static storage keeps the bank object itself off the stack.
    static ProgramBank bank;
    const int programs = loadFactory(argv[2], bank);

    // A host reads the manifest first and follows rdfs:seeAlso for the rest, so the plug-in, its
    // UI and each preset must be named here. The file names in angle brackets are relative to the
    // bundle.
    std::ostringstream manifest;
    manifest << kPrefixes;
    manifest << "<" << kPluginUri
             << ">\n    a lv2:Plugin ;\n    lv2:binary <Ivorel.so> ;\n    rdfs:seeAlso <Ivorel.ttl> .\n\n";
    manifest << "<" << kUiUri
             << ">\n    a ui:X11UI ;\n    ui:binary <Ivorel_ui.so> ;\n    rdfs:seeAlso <Ivorel.ttl> .\n\n";
    for (int p = 0; p < programs; ++p)
        manifest << "<" << presetUri(p) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri
                 << "> ;\n    rdfs:seeAlso <presets.ttl> .\n\n";

    std::ostringstream plugin;
    plugin << kPrefixes;
    plugin << "<" << kPluginUri << ">\n"
           << "    a lv2:InstrumentPlugin ;\n"
           << "    doap:name \"Ivorel\" ;\n"
           << "    doap:license <http://usefulinc.com/doap/licenses/unspecified> ;\n"
           << "    lv2:project [\n        a doap:Project ;\n        doap:name \"Ivorel\" ;\n"
           << "        doap:maintainer [ a foaf:Person ; foaf:name \"Kalvo\" ]\n    ] ;\n"
           << "    lv2:minorVersion 0 ;\n    lv2:microVersion 1 ;\n"
           << "    lv2:requiredFeature urid:map, work:schedule ;\n"
           << "    lv2:optionalFeature lv2:hardRTCapable, log:log ;\n"
           << "    lv2:extensionData state:interface, work:interface ;\n"
           << "    ui:ui <" << kUiUri << "> ;\n"
           << "    lv2:port [\n"
           << "        a lv2:InputPort, atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
           << "        atom:supports midi:MidiEvent ;\n        lv2:designation lv2:control ;\n"
           << "        lv2:index " << kControlIn
           << " ;\n        lv2:symbol \"midi_in\" ;\n        lv2:name \"MIDI in\"\n"
           << "    ] , [\n"
           << "        a lv2:OutputPort, atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
           << "        atom:supports patch:Message ;\n        lv2:designation lv2:control ;\n"
           << "        lv2:index " << kNotifyOut << " ;\n        lv2:symbol \"notify\" ;\n        lv2:name \"Notify\"\n"
           << "    ] , [\n"
           << "        a lv2:OutputPort, lv2:AudioPort ;\n        lv2:index " << kAudioLeft
           << " ;\n        lv2:symbol \"out_1\" ;\n        lv2:name \"Left\"\n"
           << "    ] , [\n"
           << "        a lv2:OutputPort, lv2:AudioPort ;\n        lv2:index " << kAudioRight
           << " ;\n        lv2:symbol \"out_2\" ;\n        lv2:name \"Right\"\n";
    // Each round first closes the port before it and then opens its own, so the last port is left
    // open for the line after the loop to close. Both ends of the range are included.
    for (int i = kFirstPortParameter; i <= kLastPortParameter; ++i) {
        // A menu's values are list positions, so its port is marked as integer; the other kinds
        // end without a property.
        const bool menu = parameterKind(i) == ParamKind::Menu;
        plugin << "    ] , [\n"
               << "        a lv2:InputPort, lv2:ControlPort ;\n"
               << "        lv2:index " << portOf(i) << " ;\n"
               << "        lv2:symbol " << literal(parameterName(i)) << " ;\n"
               << "        lv2:name " << literal(parameterName(i)) << " ;\n"
               << "        lv2:default " << number(kParameterTable[i].initial) << " ;\n"
               << "        lv2:minimum 0.0 ;\n"
               << "        lv2:maximum " << number(portMaximum(i))
               << (menu ? " ;\n        lv2:portProperty lv2:integer\n" : "\n");
    }
    plugin << "    ] .\n\n";
    // Instance access is required because the UI works on the panel inside the plug-in instance
    // (PanelAccess.h), so both must run in one process.
    plugin << "<" << kUiUri << ">\n"
           << "    a ui:X11UI ;\n"
           << "    ui:binary <Ivorel_ui.so> ;\n"
           << "    lv2:requiredFeature ui:parent, ui:idleInterface, <http://lv2plug.in/ns/ext/instance-access> ;\n"
           << "    lv2:optionalFeature ui:resize ;\n"
           << "    lv2:extensionData ui:idleInterface .\n";

    // The property is declared with the range xsd:int, the type each preset below gives its value.
    std::ostringstream presets;
    presets << kPrefixes;
    // The state key a preset carries: the program it selects.
    presets << "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
            << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n"
            << "<" << kStateProgram << ">\n    a rdf:Property, owl:DatatypeProperty ;\n"
            << "    rdfs:label \"program\" ;\n    rdfs:comment \"The program the state selects, 0 to 1023.\" ;\n"
            << "    rdfs:range xsd:int .\n\n";
    for (int p = 0; p < programs; ++p) {
        char label[64];
        // Labels count from 1, while the state keeps the program number from 0: the preset
        // labelled "001" selects program 0. Three digits are a minimum, so program 999 gets
        // "1000".
        std::snprintf(label, sizeof label, "%03d ", p + 1);
        const char* field = bank.record(p).name;
        // The length is bounded by the field's size, so a name that fills the field without a
        // terminating zero is still read correctly.
        std::string name(field, strnlen(field, sizeof(ProgramRecord::name)));
        presets << "<" << presetUri(p) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri << "> ;\n"
                << "    rdfs:label " << literal(label + name) << " ;\n"
                << "    state:state [\n        <" << kStateProgram << "> \"" << p << "\"^^xsd:int\n    ] .\n\n";
    }

    // The first failure stops the chain; files written before it stay in the bundle.
    if (!write(joinPath(bundle, "manifest.ttl"), manifest.str()) ||
        !write(joinPath(bundle, "Ivorel.ttl"), plugin.str()) ||
        !write(joinPath(bundle, "presets.ttl"), presets.str())) {
        std::cerr << "ivorel-lv2-turtle: cannot write into " << bundle << "\n";
        return 1;
    }
    return 0;
}
