#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "export/FloydSteinberg.h"
#include "export/OctreeQuantizer.h"

namespace {

std::unique_ptr<platform::TBitmap> PageOf(const std::vector<RgbColor>& pixels) {
    return MakePage(int(pixels.size()), 1, [&](int x, int) {
        const RgbColor& c = pixels[std::size_t(x)];
        return Rgba{c.Red, c.Green, c.Blue, 0};
    });
}

TEST(OctreeQuantizerTest, FewColoursStayExactInTreeOrder) {
    const auto page = PageOf({{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}});
    const std::vector<RgbColor> expected = {{0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {255, 255, 255}};
    EXPECT_EQ(OctreePalette(*page, 256), expected);
}

TEST(OctreeQuantizerTest, ColoursDifferingBelowTheSixthBitShareATruncatedMean) {
    const auto page = PageOf({{0, 0, 0}, {3, 3, 3}, {3, 3, 2}, {4, 0, 0}});
    const std::vector<RgbColor> expected = {{2, 2, 1}, {4, 0, 0}};
    EXPECT_EQ(OctreePalette(*page, 256), expected);
}

TEST(OctreeQuantizerTest, ManyColoursAreMergedDownToTheLimitKeepingMostOfIt) {
    const auto page = NoisyPage(256, 256, 5);
    for (const int limit : {256, 16}) {
        const std::vector<RgbColor> palette = OctreePalette(*page, limit);
        EXPECT_LE(palette.size(), std::size_t(limit));
        EXPECT_GE(palette.size(), std::size_t(limit) / 2) << "merging goes no further than needed";
    }
}

TEST(OctreeQuantizerTest, DeepestNodesMergeFirstTheLeastUsedBeforeTheOthers) {
    // Two groups of four colours that part only at the last level; the light
    // group has twice the pixels.
    const std::vector<RgbColor> dark = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}};
    const std::vector<RgbColor> light = {{248, 248, 252}, {248, 252, 252}, {252, 248, 252}, {252, 252, 252}};
    std::vector<RgbColor> pixels = dark;
    for (int copy = 0; copy < 2; ++copy) pixels.insert(pixels.end(), light.begin(), light.end());
    const auto page = PageOf(pixels);

    std::vector<RgbColor> expected = {{2, 2, 0}};
    expected.insert(expected.end(), light.begin(), light.end());
    EXPECT_EQ(OctreePalette(*page, 5), expected);
    EXPECT_EQ(OctreePalette(*page, 2), (std::vector<RgbColor>{{2, 2, 0}, {250, 250, 252}}));
}

// An octree of its own, node by node: six levels of children chosen by a bit of
// red, green and blue each. Then, from the deepest level of parents up, the
// parents with more than one leaf below them are folded into single leaves, those
// with the fewest pixels first (in tree order among equals), until no more than
// the limit are left; the colours are the leaves' truncated means in tree order.
class ReferenceOctree {
public:
    explicit ReferenceOctree(const platform::TBitmap& page) {
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x) {
                const platform::TColor c = page.Pixel(x, y);
                const int rgb[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
                Node* node = &root_;
                for (int level = 0; level < 6; ++level) {
                    const int bit = 7 - level;
                    const int child = ((rgb[0] >> bit) & 1) << 2 | ((rgb[1] >> bit) & 1) << 1 | ((rgb[2] >> bit) & 1);
                    if (!node->Children[child]) node->Children[child] = std::make_unique<Node>();
                    node = node->Children[child].get();
                }
                leaves_ += node->Pixels == 0;
                ++node->Pixels;
                for (int k = 0; k < 3; ++k) node->Sum[k] += std::uint64_t(rgb[k]);
            }
    }

    std::vector<RgbColor> Palette(std::size_t limit) {
        for (int level = 5; level >= 0 && leaves_ > limit; --level) {
            std::vector<std::pair<Node*, Node::Totals>> parents;
            Collect(&root_, 0, level, parents);
            std::stable_sort(parents.begin(), parents.end(),
                             [](const auto& a, const auto& b) { return a.second.Pixels < b.second.Pixels; });
            for (const auto& [parent, below] : parents) {
                if (leaves_ <= limit) break;
                leaves_ -= below.Leaves - 1;
                for (auto& child : parent->Children) child.reset();
                parent->Pixels = below.Pixels;
                for (int k = 0; k < 3; ++k) parent->Sum[k] = below.Sum[k];
            }
        }
        std::vector<RgbColor> palette;
        Colours(&root_, palette);
        return palette;
    }

private:
    struct Node {
        std::unique_ptr<Node> Children[8];
        std::uint64_t Pixels = 0, Sum[3] = {0, 0, 0};
        struct Totals {
            std::size_t Leaves = 0;
            std::uint64_t Pixels = 0, Sum[3] = {0, 0, 0};
        };
        Totals Below() const {
            Totals t;
            if (Pixels > 0) {
                t.Leaves = 1;
                t.Pixels = Pixels;
                for (int k = 0; k < 3; ++k) t.Sum[k] = Sum[k];
            }
            for (const auto& child : Children)
                if (child) {
                    const Totals c = child->Below();
                    t.Leaves += c.Leaves;
                    t.Pixels += c.Pixels;
                    for (int k = 0; k < 3; ++k) t.Sum[k] += c.Sum[k];
                }
            return t;
        }
    };

    static void Collect(Node* node, int depth, int level, std::vector<std::pair<Node*, Node::Totals>>& parents) {
        if (depth == level) {
            const Node::Totals below = node->Below();
            if (below.Leaves > 1) parents.emplace_back(node, below);
            return;
        }
        for (auto& child : node->Children)
            if (child) Collect(child.get(), depth + 1, level, parents);
    }

    static void Colours(const Node* node, std::vector<RgbColor>& palette) {
        if (node->Pixels > 0)
            palette.push_back({std::uint8_t(node->Sum[0] / node->Pixels), std::uint8_t(node->Sum[1] / node->Pixels),
                               std::uint8_t(node->Sum[2] / node->Pixels)});
        for (const auto& child : node->Children)
            if (child) Colours(child.get(), palette);
    }

    Node root_;
    std::size_t leaves_ = 0;
};

TEST(OctreeQuantizerTest, ManyColoursGiveThePaletteOfTheTreeFoldedLevelByLevel) {
    const auto noise = NoisyPage(128, 128, 5), photo = PhotoLikePage(200, 150);
    for (const platform::TBitmap* page : {noise.get(), photo.get()})
        for (const int limit : {256, 16, 2}) {
            SCOPED_TRACE((page == noise.get() ? "noise to " : "photo to ") + std::to_string(limit));
            const std::vector<RgbColor> expected = ReferenceOctree(*page).Palette(std::size_t(limit));
            ASSERT_LE(expected.size(), std::size_t(limit));
            EXPECT_TRUE(OctreePalette(*page, limit) == expected);
        }
}

TEST(FloydSteinbergTest, NearestTakesTheFirstOfEqualEntries) {
    std::vector<RgbColor> table = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {10, 10, 10}};
    FloydSteinbergMapper mapper(table, 1);
    EXPECT_EQ(mapper.Nearest(0, 0, 0), 1);
    EXPECT_EQ(mapper.Nearest(6, 6, 6), 3);
    EXPECT_EQ(mapper.Nearest(5, 5, 5), 1) << "a tie goes to the earlier entry";
    EXPECT_EQ(mapper.Nearest(200, 180, 255), 0);
}

TEST(FloydSteinbergTest, GreyOnBlackAndWhiteKeepsItsMeanWithoutRunaway) {
    const int width = 64, height = 64;
    std::vector<RgbColor> table(256, RgbColor{0, 0, 0});
    table[1] = {255, 255, 255};
    for (const int grey : {0, 64, 128, 200, 255}) {
        FloydSteinbergMapper mapper(table, width);
        const auto page = MakePage(width, height, [&](int, int) {
            return Rgba{std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 0};
        });
        long white = 0;
        std::vector<std::uint8_t> row(width);
        for (int y = 0; y < height; ++y) {
            mapper.MapRow(page->ScanLine(y), 4, row.data());
            for (std::uint8_t i : row) {
                ASSERT_LE(i, 1);
                white += i;
            }
        }
        EXPECT_NEAR(double(white) / (width * height), grey / 255.0, 0.01) << grey;
    }
}

// Worked by hand on a 2 x 2 grey page over black (entry 0) and white (entry 1):
//   row 0, left to right:
//     (0,0) 96 -> black, error +96: 7/16 = +42 to (1,0); 5/16 = +30 to (0,1);
//           1/16 = +6 to (1,1); the 3/16 behind it falls off the page.
//     (1,0) 160 + 42 = 202 -> white, error -53: 3/16 = -9.94 to (0,1);
//           5/16 = -16.56 to (1,1).
//   row 1, right to left:
//     (1,1) 128 + 6 - 16.56 = 117.44 -> black, error +117.44: 7/16 = +51.38 to (0,1).
//     (0,1) 64 + 30 - 9.94 + 51.38 = 135.44 -> white.
// With 3/16 and 1/16 swapped (1,1) would get 128 + 18 - 16.56 = 129.44, white;
// with 5/16 and 3/16 swapped (1,1) stays black at 124.06 and (0,1) turns black
// at 119.72; scanned left to right, (0,1) would come first at 84.06, black. Every
// value is at least 7 from the midpoint 127.5, so no rounding of the errors
// changes an index.
TEST(FloydSteinbergTest, DiffusesAsWorkedByHand) {
    const std::vector<RgbColor> table = {{0, 0, 0}, {255, 255, 255}};
    const int grey[2][2] = {{96, 160}, {64, 128}};
    const auto page = MakePage(2, 2, [&](int x, int y) {
        const auto v = std::uint8_t(grey[y][x]);
        return Rgba{v, v, v, 0};
    });
    FloydSteinbergMapper mapper(table, 2);
    std::vector<std::uint8_t> row(2);
    mapper.MapRow(page->ScanLine(0), 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 1}));
    mapper.MapRow(page->ScanLine(1), 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 0}));
}

TEST(FloydSteinbergTest, RowsAlternateDirection) {
    std::vector<RgbColor> table(256, RgbColor{0, 0, 0});
    table[1] = {255, 255, 255};
    const auto grey = [](std::uint8_t first, std::uint8_t second) {
        return MakePage(2, 2, [=](int, int y) {
            const std::uint8_t v = y == 0 ? first : second;
            return Rgba{v, v, v, 0};
        });
    };
    std::vector<std::uint8_t> row(2);
    // A dark grey pair: the pixel met first turns black and pushes the other to white.
    FloydSteinbergMapper firstRow(table, 2);
    firstRow.MapRow(grey(100, 100)->ScanLine(0), 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 1})) << "the first row runs left to right";

    FloydSteinbergMapper secondRow(table, 2);
    const auto page = grey(255, 100);
    secondRow.MapRow(page->ScanLine(0), 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 1}));
    secondRow.MapRow(page->ScanLine(1), 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 0})) << "the second row runs right to left";
}

}  // namespace
