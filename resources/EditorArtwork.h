#pragma once
// The editor's bitmaps, embedded as PNG bytes by the build (ivorel_artgen).
// Linux only: the Windows DLL carries them as bitmap resources instead.
#include <cstddef>

namespace ivorel {

struct ArtworkImage {
    int id;  // an ArtworkId: resource number 271..295
    const unsigned char* data;
    std::size_t size;
};

extern const ArtworkImage kEditorArtwork[];
extern const std::size_t kEditorArtworkCount;

}  // namespace ivorel
