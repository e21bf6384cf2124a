// Draws the editor's bitmaps (resource numbers 271..295) with cairo and writes
// them as PNG files plus one C++ source that embeds the PNG bytes (Linux),
// and as 24-bit BMP files with a resource script, EditorArtwork.rc, that
// lists them under their numbers (the Windows DLL's bitmap resources).
// Usage: ivorel_artgen OUTPUT_FOLDER
// Sizes and sub-image layouts are fixed by the editor's control table; the
// panel coordinates below are those of the controls the lettering labels.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"

namespace {

struct Rgb {
    double r, g, b;
};
constexpr Rgb kPanel{0.110, 0.110, 0.125};    // panel ground
constexpr Rgb kSection{0.169, 0.169, 0.192};  // section boxes (behind knobs and sliders)
constexpr Rgb kEdge{0.260, 0.260, 0.290};
constexpr Rgb kText{0.760, 0.760, 0.760};
constexpr Rgb kCaption{0.910, 0.860, 0.730};  // ivory
constexpr Rgb kDim{0.520, 0.520, 0.540};
constexpr Rgb kAmber{1.000, 0.690, 0.200};

void set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }


void font(cairo_t* cr, double size, bool bold = false, const char* face = "Arial", bool italic = false) {
    cairo_select_font_face(cr, face, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    gui::applyStableFontOptions(cr);
}

// Text centred horizontally on cx with its baseline at y.
void centred(cairo_t* cr, const char* text, double cx, double y, Rgb c) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    set(cr, c);
    cairo_move_to(cr, std::round(cx - e.x_advance / 2.0), y);
    cairo_show_text(cr, text);
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void section(cairo_t* cr, double x, double y, double w, double h, const char* caption) {
    roundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
    set(cr, kSection);
    cairo_fill_preserve(cr);
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (caption) {
        font(cr, 10, true);
        centred(cr, caption, x + w / 2.0, y + 12, kCaption);
    }
}

// Inset frame around a field whose control covers (x, y, w, h).
void fieldFrame(cairo_t* cr, double x, double y, double w, double h) {
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
    cairo_stroke(cr);
}

// Caption over a slider at left x (slot 7 wide) and the scale beside its slot.
void slider(cairo_t* cr, int x, int y, const char* caption) {
    font(cr, 8);
    centred(cr, caption, x + 3.5, y - 5, kText);
    cairo_set_line_width(cr, 1);
    for (int k = 0; k <= 10; ++k) {
        const double ty = y + 3 + 6 * k + 0.5;  // handle centre positions, 6 px apart
        const double len = (k % 5 == 0) ? 4 : 2;
        set(cr, k % 5 == 0 ? kText : kDim);
        cairo_move_to(cr, x - 2 - len, ty);
        cairo_line_to(cr, x - 2, ty);
        cairo_move_to(cr, x + 9, ty);
        cairo_line_to(cr, x + 9 + len, ty);
        cairo_stroke(cr);
    }
}

void knobCaption(cairo_t* cr, int x, int y, const char* caption, double size = 7.5) {
    font(cr, size);
    centred(cr, caption, x + 9, y - 3, kText);
}

void drawKeyboard(cairo_t* cr, double x, double y, double w, double h) {
    const int whites = 21;
    const double kw = w / whites;
    // Case of the instrument.
    roundRect(cr, x - 8, y - 14, w + 16, h + 20, 6);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y - 14, 0, y + h + 6);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.33, 0.20, 0.12);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.17, 0.10, 0.06);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    for (int i = 0; i < whites; ++i) {
        cairo_rectangle(cr, x + i * kw + 0.5, y, kw - 1, h);
        cairo_pattern_t* k = cairo_pattern_create_linear(0, y, 0, y + h);
        cairo_pattern_add_color_stop_rgb(k, 0, 0.96, 0.93, 0.84);
        cairo_pattern_add_color_stop_rgb(k, 1, 0.80, 0.76, 0.66);
        cairo_set_source(cr, k);
        cairo_fill(cr);
        cairo_pattern_destroy(k);
    }
    static const bool black[7] = {true, true, false, true, true, true, false};
    for (int i = 0; i < whites - 1; ++i) {
        if (!black[i % 7]) continue;
        cairo_rectangle(cr, x + (i + 1) * kw - kw * 0.3, y, kw * 0.6, h * 0.6);
        set(cr, {0.07, 0.07, 0.08});
        cairo_fill(cr);
    }
}

void drawBackground(cairo_t* cr) {
    // Ground with a soft vertical shade.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 544);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.14, 0.14, 0.16);
    cairo_pattern_add_color_stop_rgb(g, 1, kPanel.r, kPanel.g, kPanel.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 1);
    set(cr, kEdge);
    cairo_rectangle(cr, 0.5, 0.5, 531, 543);
    cairo_stroke(cr);

    // Maker's logo, top left: an emblem of three keys and the name.
    roundRect(cr, 10, 9, 20, 20, 4);
    set(cr, kCaption);
    cairo_fill(cr);
    for (int k = 0; k < 3; ++k) {
        set(cr, kPanel);
        cairo_rectangle(cr, 13 + 5 * k, 12, 4, 14 - (k == 1 ? 5 : 0));
        cairo_fill(cr);
    }
    font(cr, 17, true);
    set(cr, kCaption);
    cairo_move_to(cr, 35, 26);
    cairo_show_text(cr, "Kalvo");
    font(cr, 7);
    set(cr, kDim);
    cairo_move_to(cr, 36, 38);
    cairo_show_text(cr, "instruments");

    // Captions of the top buttons (buttons at y 10, 36 x 14).
    static const struct {
        int x;
        const char* caption;
    } top[] = {{122, "Open Bank"}, {176, "Save Bank"}, {230, "Open Patch"}, {284, "Save Patch"},
               {338, "Help"}, {392, "Learn"}, {446, "Updates"}};
    font(cr, 8);
    for (const auto& b : top) {
        fieldFrame(cr, b.x, 10, 36, 14);
        centred(cr, b.caption, b.x + 18, 36, kText);
    }

    set(cr, kEdge);
    cairo_move_to(cr, 10, 50.5);
    cairo_line_to(cr, 522, 50.5);
    cairo_stroke(cr);

    // Program row.
    font(cr, 9, true);
    centred(cr, "Edit Preset Name", 41 + 145 / 2.0, 72, kCaption);
    centred(cr, "Preset", 231 + 166 / 2.0, 72, kCaption);
    centred(cr, "Group", 451 + 41 / 2.0, 72, kCaption);
    fieldFrame(cr, 41, 79, 145, 13);
    fieldFrame(cr, 231, 79, 166, 13);
    fieldFrame(cr, 451, 79, 41, 13);
    set(cr, kEdge);
    cairo_move_to(cr, 10, 100.5);
    cairo_line_to(cr, 522, 100.5);
    cairo_stroke(cr);

    // Upper row: pitch modulation, delays, ensemble (sliders at y 148).
    section(cr, 24, 106, 78, 120, "Pitch Mod");
    slider(cr, 41, 148, "Rate");
    slider(cr, 77, 148, "Depth");
    section(cr, 146, 106, 236, 120, "Delays");
    font(cr, 9, true);
    centred(cr, "Left", 203.5, 128, kText);
    centred(cr, "Right", 328.5, 128, kText);
    set(cr, kEdge);
    cairo_move_to(cr, 264.5, 116);
    cairo_line_to(cr, 264.5, 220);
    cairo_stroke(cr);
    slider(cr, 168, 148, "Time");
    slider(cr, 200, 148, "Feed");
    slider(cr, 232, 148, "Mix");
    slider(cr, 293, 148, "Time");
    slider(cr, 325, 148, "Feed");
    slider(cr, 357, 148, "Mix");
    section(cr, 428, 106, 84, 120, "Ensemble");
    slider(cr, 450, 148, "Amount");
    slider(cr, 487, 148, "Mix");

    // Middle row: tune, the product logo over the instrument, filter (sliders at y 271).
    section(cr, 24, 232, 78, 120, "Tune");
    slider(cr, 41, 271, "Coarse");
    slider(cr, 77, 271, "Fine");
    section(cr, 428, 232, 84, 120, "Filter");
    slider(cr, 450, 271, "Cutoff");
    slider(cr, 487, 271, "Reso");
    drawKeyboard(cr, 146, 306, 236, 38);
    font(cr, 40, true, "Liberation Serif", true);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "Ivorel", &e);
    set(cr, {0, 0, 0}, 0.5);
    cairo_move_to(cr, std::round(264 - e.x_advance / 2) + 2, 280 + 2);
    cairo_show_text(cr, "Ivorel");
    set(cr, kCaption);
    cairo_move_to(cr, std::round(264 - e.x_advance / 2), 280);
    cairo_show_text(cr, "Ivorel");
    font(cr, 8);
    centred(cr, "multisample instrument", 264, 293, kDim);

    // Lower row: effect LFO and volume (sliders at y 403), envelopes (knobs at y 397 and 466).
    section(cr, 24, 358, 168, 142, "Effect LFO");
    slider(cr, 40, 403, "Mix");
    slider(cr, 72, 403, "Base");
    slider(cr, 104, 403, "Feed");
    slider(cr, 136, 403, "Rate");
    slider(cr, 167, 403, "Depth");
    section(cr, 232, 358, 68, 142, "Volume");
    slider(cr, 262, 403, "Master");
    section(cr, 318, 358, 194, 66, "Amp Envelope");
    knobCaption(cr, 334, 397, "Attack");
    knobCaption(cr, 371, 397, "Decay");
    knobCaption(cr, 408, 397, "Sustain");
    knobCaption(cr, 445, 397, "Release");
    knobCaption(cr, 479, 397, "Velo");
    section(cr, 318, 428, 194, 72, "Filter Envelope");
    knobCaption(cr, 334, 466, "Attack", 6.8);
    knobCaption(cr, 363, 466, "Decay", 6.8);
    knobCaption(cr, 392, 466, "Sustain", 6.8);
    knobCaption(cr, 421, 466, "Release", 6.8);
    knobCaption(cr, 451, 466, "Velo", 6.8);
    knobCaption(cr, 479, 466, "Amount", 6.8);

    // Bottom row: effect type, shape and sample-set fields (y 522).
    font(cr, 9, true);
    centred(cr, "Effect Type", 41 + 136 / 2.0, 516, kCaption);
    centred(cr, "Lfo Shape", 231 + 51 / 2.0, 516, kCaption);
    centred(cr, "Multisample", 337 + 136 / 2.0, 516, kCaption);
    fieldFrame(cr, 41, 522, 136, 13);
    fieldFrame(cr, 231, 522, 51, 13);
    fieldFrame(cr, 337, 522, 136, 13);
}

// 105 frames of 18 x 18: the pointer turns from -135 to +135 degrees.
void drawKnobStrip(cairo_t* cr, int frames, int size) {
    for (int i = 0; i < frames; ++i) {
        const double y0 = i * size;
        const double c = size / 2.0;
        set(cr, kSection);
        cairo_rectangle(cr, 0, y0, size, size);
        cairo_fill(cr);
        cairo_arc(cr, c, y0 + c, c - 0.8, 0, 2 * M_PI);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + size);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.42, 0.42, 0.46);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.12, 0.14);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_arc(cr, c, y0 + c, c - 3.0, 0, 2 * M_PI);
        set(cr, {0.22, 0.22, 0.25});
        cairo_fill(cr);
        const double a = (-135.0 + 270.0 * i / (frames - 1)) * M_PI / 180.0;
        cairo_set_line_width(cr, 1.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        set(cr, kCaption);
        cairo_move_to(cr, c + std::sin(a) * 1.5, y0 + c - std::cos(a) * 1.5);
        cairo_line_to(cr, c + std::sin(a) * (c - 2.0), y0 + c - std::cos(a) * (c - 2.0));
        cairo_stroke(cr);
    }
}

// Two states stacked: released (or off) above, pressed (or on) below.
void drawButton(cairo_t* cr, int w, int h, bool led) {
    for (int s = 0; s < 2; ++s) {
        const double y0 = s * h;
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + h);
        const double top = s ? 0.22 : 0.42, bottom = s ? 0.30 : 0.26;
        cairo_pattern_add_color_stop_rgb(g, 0, top, top, top + 0.03);
        cairo_pattern_add_color_stop_rgb(g, 1, bottom, bottom, bottom + 0.03);
        cairo_rectangle(cr, 0, y0, w, h);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_set_line_width(cr, 1);
        set(cr, s ? Rgb{0.10, 0.10, 0.11} : Rgb{0.58, 0.58, 0.60});
        cairo_move_to(cr, 0.5, y0 + h - 1);
        cairo_line_to(cr, 0.5, y0 + 0.5);
        cairo_line_to(cr, w - 1, y0 + 0.5);
        cairo_stroke(cr);
        set(cr, s ? Rgb{0.50, 0.50, 0.52} : Rgb{0.08, 0.08, 0.09});
        cairo_move_to(cr, w - 0.5, y0 + 1);
        cairo_line_to(cr, w - 0.5, y0 + h - 0.5);
        cairo_line_to(cr, 1, y0 + h - 0.5);
        cairo_stroke(cr);
        if (led) {
            cairo_arc(cr, w / 2.0, y0 + h / 2.0, 3.0, 0, 2 * M_PI);
            if (s) set(cr, kAmber);
            else set(cr, {0.25, 0.17, 0.06});
            cairo_fill(cr);
        } else {
            set(cr, s ? kCaption : kDim);
            cairo_rectangle(cr, w / 2.0 - 6, y0 + h / 2.0 - 0.5 + s, 12, 1);
            cairo_fill(cr);
        }
    }
}

// Arrow buttons: dir +1 points right, -1 left.
void drawArrow(cairo_t* cr, int w, int h, int dir) {
    for (int s = 0; s < 2; ++s) {
        const double y0 = s * h;
        set(cr, s ? Rgb{0.36, 0.36, 0.40} : Rgb{0.22, 0.22, 0.25});
        cairo_rectangle(cr, 0, y0, w, h);
        cairo_fill(cr);
        set(cr, kEdge);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, y0 + 0.5, w - 1, h - 1);
        cairo_stroke(cr);
        const double cx = w / 2.0 + s * 0.5, cy = y0 + h / 2.0 + s * 0.5;
        set(cr, s ? kAmber : kCaption);
        cairo_move_to(cr, cx + dir * 3.0, cy);
        cairo_line_to(cr, cx - dir * 2.0, cy - 3.5);
        cairo_line_to(cr, cx - dir * 2.0, cy + 3.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void drawSlot(cairo_t* cr, int w, int h) {
    set(cr, kSection);
    cairo_paint(cr);
    set(cr, {0.05, 0.05, 0.06});
    cairo_rectangle(cr, 1, 0, w - 2, h);
    cairo_fill(cr);
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 1.5, 0.5, w - 3, h - 1);
    cairo_stroke(cr);
}

void drawHandle(cairo_t* cr, int w, int h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.95, 0.86);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.70, 0.66, 0.56);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    set(cr, {0.2, 0.2, 0.2});
    cairo_rectangle(cr, 0, h / 2 - 0.5 + 0.5, w, 1);
    cairo_fill(cr);
}

// A level strip of 71 frames of 35 x 27 (kept in the block, not shown on the panel).
void drawMeterStrip(cairo_t* cr, int w, int frames, int fh) {
    for (int i = 0; i < frames; ++i) {
        const double y0 = i * fh;
        set(cr, kSection);
        cairo_rectangle(cr, 0, y0, w, fh);
        cairo_fill(cr);
        const int lit = i * 10 / (frames - 1);
        for (int k = 0; k < 10; ++k) {
            set(cr, k < lit ? (k >= 8 ? Rgb{0.9, 0.3, 0.2} : kAmber) : Rgb{0.2, 0.2, 0.22});
            cairo_rectangle(cr, 2 + k * 3.1, y0 + 8, 2.2, fh - 16);
            cairo_fill(cr);
        }
    }
}

struct Image {
    int id;
    int w, h;
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Fontconfig keeps its configuration until the process ends; leak checks of
// sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

static bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

static void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
static void put32(std::string& b, unsigned long v) {
    put16(b, v & 0xffff);
    put16(b, (v >> 16) & 0xffff);
}

// A 24-bit uncompressed bitmap file (bottom-up rows padded to 4 bytes) with
// the pixels of the RGB24 surface.
static bool writeBmp(cairo_surface_t* s, const std::string& path) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const unsigned long rowBytes = (static_cast<unsigned long>(w) * 3 + 3) & ~3ul;
    const unsigned long pixelBytes = rowBytes * static_cast<unsigned long>(h);
    std::string b;
    b += "BM";
    put32(b, 14 + 40 + pixelBytes);
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, static_cast<unsigned long>(w));
    put32(b, static_cast<unsigned long>(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);  // BI_RGB
    put32(b, pixelBytes);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            b += static_cast<char>(v & 0xff);
            b += static_cast<char>((v >> 8) & 0xff);
            b += static_cast<char>((v >> 16) & 0xff);
        }
        for (unsigned long pad = static_cast<unsigned long>(w) * 3; pad < rowBytes; ++pad) b += '\0';
    }
    return writeFile(path, b);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const Image images[] = {
        {271, 532, 544}, {272, 18, 1890}, {273, 35, 1917}, {274, 36, 28}, {275, 36, 28}, {276, 36, 28},
        {277, 36, 28},   {278, 12, 28},   {279, 36, 28},   {280, 36, 28}, {281, 36, 28}, {282, 11, 30},
        {283, 11, 30},   {284, 11, 32},   {285, 11, 32},   {286, 11, 32}, {287, 11, 32}, {288, 11, 32},
        {289, 11, 32},   {292, 9, 12},    {293, 7, 66},    {294, 6, 6},   {295, 10, 78},
    };
    std::string source =
        "// Generated by ivorel_artgen: the editor's bitmaps as PNG bytes.\n"
        "#include \"resources/EditorArtwork.h\"\n\nnamespace ivorel {\nnamespace {\n";
    std::string table;
    // The same images as 24-bit bitmap resources for the Windows build.
    std::string rc = "// Generated by ivorel_artgen: the editor's bitmaps as resources.\n";
    for (const Image& im : images) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, im.w, im.h);
        cairo_t* cr = cairo_create(s);
        switch (im.id) {
            case 271: drawBackground(cr); break;
            case 272: drawKnobStrip(cr, 105, 18); break;
            case 273: drawMeterStrip(cr, 35, 71, 27); break;
            case 280: drawButton(cr, 36, 14, true); break;
            case 278: drawArrow(cr, 12, 14, +1); break;
            case 282: drawArrow(cr, 11, 15, +1); break;
            case 283: drawArrow(cr, 11, 15, -1); break;
            case 284: case 286: case 288: drawArrow(cr, 11, 16, +1); break;
            case 285: case 287: case 289: drawArrow(cr, 11, 16, -1); break;
            case 292:
                set(cr, kSection);
                cairo_paint(cr);
                set(cr, kCaption);
                cairo_move_to(cr, 4.5, 2);
                cairo_line_to(cr, 8, 10);
                cairo_line_to(cr, 1, 10);
                cairo_close_path(cr);
                cairo_fill(cr);
                break;
            case 293: drawSlot(cr, 7, 66); break;
            case 294: drawHandle(cr, 6, 6); break;
            case 295: drawSlot(cr, 10, 78); break;
            default: drawButton(cr, 36, 14, false); break;
        }
        cairo_destroy(cr);
        cairo_surface_flush(s);
        char name[64];
        std::snprintf(name, sizeof name, "/bitmap%d.png", im.id);
        if (cairo_surface_write_to_png(s, (out + name).c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s%s\n", out.c_str(), name);
            return 1;
        }
        if (!writeBmp(s, out + "/bitmap" + std::to_string(im.id) + ".bmp")) {
            std::fprintf(stderr, "cannot write %s/bitmap%d.bmp\n", out.c_str(), im.id);
            return 1;
        }
        rc += std::to_string(im.id) + " BITMAP \"" + out + "/bitmap" + std::to_string(im.id) + ".bmp\"\n";
        std::vector<unsigned char> png;
        cairo_surface_write_to_png_stream(s, appendBytes, &png);
        cairo_surface_destroy(s);

        char line[96];
        std::snprintf(line, sizeof line, "const unsigned char kBitmap%d[%zu] = {", im.id, png.size());
        source += line;
        for (std::size_t i = 0; i < png.size(); ++i) {
            if (i % 24 == 0) source += "\n   ";
            std::snprintf(line, sizeof line, " %u,", png[i]);
            source += line;
        }
        source += "\n};\n";
        std::snprintf(line, sizeof line, "    {%d, kBitmap%d, sizeof kBitmap%d},\n", im.id, im.id, im.id);
        table += line;
    }
    source += "}  // namespace\n\nconst ArtworkImage kEditorArtwork[] = {\n" + table +
              "};\nconst std::size_t kEditorArtworkCount = sizeof kEditorArtwork / sizeof kEditorArtwork[0];\n\n"
              "}  // namespace ivorel\n";
    if (!writeFile(out + "/EditorArtwork.rc", rc)) {
        std::fprintf(stderr, "cannot write %s/EditorArtwork.rc\n", out.c_str());
        return 1;
    }
    const std::string path = out + "/EditorArtwork.cpp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const bool ok = std::fwrite(source.data(), 1, source.size(), f) == source.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
