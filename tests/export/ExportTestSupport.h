#pragma once
// Pages and file helpers shared by the export tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>

#include "platform/Bitmap.h"

struct Rgba {
    std::uint8_t Red, Green, Blue, Fourth;
};

// A 32-bit page whose pixel (x, y), y = 0 the top row, is colour(x, y).
std::unique_ptr<platform::TBitmap> MakePage(int width, int height, const std::function<Rgba(int x, int y)>& colour);
// Random red, green, blue and fourth bytes.
std::unique_ptr<platform::TBitmap> NoisyPage(int width, int height, unsigned seed = 1);
// Smooth gradients and gentle waves, as a photograph has them.
std::unique_ptr<platform::TBitmap> PhotoLikePage(int width, int height, std::uint8_t fourth = 0xFF);
// Black strokes on white, as a scanned letter has them.
std::unique_ptr<platform::TBitmap> BilevelPage(int width, int height, std::uint8_t fourth = 0xFF);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Decodes with Qt's own readers, as an independent program would.
QImage DecodeWithQt(const std::filesystem::path& path);

// Peak signal-to-noise ratio of the decoded red, green and blue against the page.
double Psnr(const platform::TBitmap& page, const QImage& decoded);

std::uint32_t BigEndian32(const std::uint8_t* p);
int LittleEndian16(const std::uint8_t* p);
