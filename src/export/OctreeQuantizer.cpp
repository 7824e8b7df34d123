#include "export/OctreeQuantizer.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kDepth = 6;
constexpr int kLeafCodes = 1 << (3 * kDepth);

// A pixel's path down the tree as one number: at each level the child index is
// red, green and blue's bit of that level, the top level in the highest bits.
// Sorting by this number is walking the tree depth first.
struct PathTables {
    std::array<std::uint32_t, 256> Red{}, Green{}, Blue{};
    PathTables() {
        for (int value = 0; value < 256; ++value)
            for (int level = 0; level < kDepth; ++level) {
                const int bit = (value >> (7 - level)) & 1;
                const int shift = 3 * (kDepth - 1 - level);
                Red[value] |= std::uint32_t(bit) << (shift + 2);
                Green[value] |= std::uint32_t(bit) << (shift + 1);
                Blue[value] |= std::uint32_t(bit) << shift;
            }
    }
};

struct Leaf {
    std::uint32_t Path;  // the first full-depth path under this leaf
    std::uint64_t Pixels, Red, Green, Blue;
};

std::vector<Leaf> CountColours(const platform::TBitmap& bitmap) {
    static const PathTables tables;
    std::vector<Leaf> bins(kLeafCodes);
    const int bytesPerPixel = bitmap.BitsPerPixel() / 8;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += bytesPerPixel) {
            Leaf& bin = bins[tables.Red[p[2]] | tables.Green[p[1]] | tables.Blue[p[0]]];
            ++bin.Pixels;
            bin.Red += p[2];
            bin.Green += p[1];
            bin.Blue += p[0];
        }
    }
    std::vector<Leaf> leaves;
    for (std::uint32_t path = 0; path < std::uint32_t(kLeafCodes); ++path)
        if (bins[path].Pixels > 0) {
            bins[path].Path = path;
            leaves.push_back(bins[path]);
        }
    return leaves;
}

// Merges nodes of one level (their leaves all lie below them) until at most
// maxColors leaves remain or none of the level's nodes is left to merge.
void MergeLevel(std::vector<Leaf>& leaves, int level, std::size_t maxColors) {
    const int shift = 3 * (kDepth - level);
    struct Node {
        std::size_t First, Count;
        std::uint64_t Pixels;
    };
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < leaves.size();) {
        std::size_t end = i;
        std::uint64_t pixels = 0;
        while (end < leaves.size() && (leaves[end].Path >> shift) == (leaves[i].Path >> shift))
            pixels += leaves[end++].Pixels;
        if (end - i > 1) nodes.push_back({i, end - i, pixels});
        i = end;
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.Pixels < b.Pixels; });
    std::vector<bool> merged(leaves.size(), false);
    std::size_t count = leaves.size();
    for (const Node& node : nodes) {
        if (count <= maxColors) break;
        Leaf& parent = leaves[node.First];
        parent.Path = (parent.Path >> shift) << shift;
        for (std::size_t k = 1; k < node.Count; ++k) {
            const Leaf& child = leaves[node.First + k];
            parent.Pixels += child.Pixels;
            parent.Red += child.Red;
            parent.Green += child.Green;
            parent.Blue += child.Blue;
            merged[node.First + k] = true;
        }
        count -= node.Count - 1;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        if (!merged[i]) leaves[kept++] = leaves[i];
    leaves.resize(kept);
}

}  // namespace

std::vector<RgbColor> OctreePalette(const platform::TBitmap& bitmap, int maxColors) {
    std::vector<Leaf> leaves = CountColours(bitmap);
    const std::size_t limit = std::size_t(std::max(maxColors, 1));
    for (int level = kDepth - 1; level >= 0 && leaves.size() > limit; --level) MergeLevel(leaves, level, limit);

    std::vector<RgbColor> palette;
    palette.reserve(leaves.size());
    for (const Leaf& leaf : leaves)
        palette.push_back({std::uint8_t(leaf.Red / leaf.Pixels), std::uint8_t(leaf.Green / leaf.Pixels),
                           std::uint8_t(leaf.Blue / leaf.Pixels)});
    return palette;
}
