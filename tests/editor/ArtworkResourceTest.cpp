// The Windows build embeds the editor's bitmaps as resources listed in
// EditorArtwork.rc: every image the Linux build embeds as PNG bytes must be
// there under the same number, as a 24-bit uncompressed bitmap with the same
// pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/gui/Gui.h"
#include "resources/ArtworkIds.h"
#include "resources/EditorArtwork.h"

namespace {

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Needs at + 3 inside the buffer. The top byte is widened before its shift because a value of 128
// or more, shifted by 24, would not fit an int.
uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Resource number -> bitmap file, from lines `NUMBER BITMAP "PATH"`.
std::map<int, std::string> readResourceScript(const std::string& path) {
    std::map<int, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("//", 0) == 0 || line.empty()) continue;
        std::istringstream s(line);
        int id = 0;
        std::string kind;
        // A line that does not start with a number stops the stream, so kind stays empty and the
        // line is skipped below.
        s >> id >> kind;
        const std::size_t q1 = line.find('"'), q2 = line.rfind('"');
        // Taken from the first quote to the last, so a path may hold spaces. A line with a single
        // quote has q1 == q2 and is left out.
        if (kind == "BITMAP" && q1 != std::string::npos && q2 > q1) out[id] = line.substr(q1 + 1, q2 - q1 - 1);
    }
    return out;
}

// The stride is in bytes and can exceed 4 * width. The mask drops the top byte, which leaves
// 0xRRGGBB.
uint32_t pngPixel(gui::CBitmap& b, int x, int y) {
    cairo_surface_t* s = b.surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xffffffu;
}

}  // namespace

TEST(ArtworkResources, WindowsBitmapsMatchTheEmbeddedImages) {
    std::vector<gui::BitmapResource> table;
    for (std::size_t i = 0; i < ivorel::kEditorArtworkCount; ++i)
        table.push_back({ivorel::kEditorArtwork[i].id, ivorel::kEditorArtwork[i].data, ivorel::kEditorArtwork[i].size});
    gui::setBitmapResources(table.data(), table.size());

    const std::map<int, std::string> script = readResourceScript(std::string(IVOREL_ARTWORK_DIR) + "/EditorArtwork.rc");
    ASSERT_EQ(script.size(), table.size());
    for (const gui::BitmapResource& r : table) {
        SCOPED_TRACE(r.id);
        ASSERT_NE(ivorel::artworkSize(r.id), nullptr);  // an image of the block
        ASSERT_EQ(script.count(r.id), 1u);
        const std::vector<unsigned char> bmp = readAll(script.at(r.id));
        // The file header (14 bytes) and the info header (40) must be there before their fields
        // are indexed.
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(le32(bmp, 2), bmp.size());
        const uint32_t offset = le32(bmp, 10);
        EXPECT_EQ(le32(bmp, 14), 40u);  // BITMAPINFOHEADER
        // Read as signed, since a negative height means rows stored top-down; such a file then
        // fails the height comparison.
        const int w = static_cast<int32_t>(le32(bmp, 18)), h = static_cast<int32_t>(le32(bmp, 22));
        EXPECT_EQ(le16(bmp, 26), 1);   // planes
        EXPECT_EQ(le16(bmp, 28), 24);  // bits per pixel
        EXPECT_EQ(le32(bmp, 30), 0u);  // uncompressed

        gui::CBitmap* png = new gui::CBitmap(r.id);
        ASSERT_TRUE(png->isLoaded());
        ASSERT_EQ(w, png->getWidth());
        ASSERT_EQ(h, png->getHeight());  // positive: rows bottom-up
        // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15, rounded up to 16.
        const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
        // An exact size keeps the pixel indexes below in range, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(bmp.size(), offset + row * h);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at = offset + static_cast<std::size_t>(h - 1 - y) * row + 3 * x;
                // The file stores blue, green, red; this puts them in the order pngPixel returns.
                const uint32_t v = (uint32_t(bmp[at + 2]) << 16) | (uint32_t(bmp[at + 1]) << 8) | bmp[at];
                // Counted, so a wrong image reports one failure with its extent instead of one per
                // pixel.
                differing += v != pngPixel(*png, x, y);
            }
        EXPECT_EQ(differing, 0);
        png->forget();
    }
}
