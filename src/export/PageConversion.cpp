/*
 * Decodes the source into one bitmap, chosen by the source's extension, then encodes that bitmap
 * by the target's extension; BMP is loaded and saved by the bitmap itself.
 */
#include "export/PageConversion.h"

#include "export/GifWriter.h"
#include "export/JpegWriter.h"
#include "export/PictureReader.h"
#include "export/PngWriter.h"
#include "platform/Bitmap.h"
#include "platform/FileStream.h"

void ConvertPage(const std::filesystem::path& source, const std::string& sourceExtension,
                 const platform::FilePlace& target, const std::string& targetExtension) {
    platform::TBitmap work;

    // An extension matched by no test leaves work as constructed; a target matched by none writes
    // nothing.
    if (sourceExtension == ".jpg" || sourceExtension == ".jpeg") LoadPicture(source, "jpeg", work);
    if (sourceExtension == ".bmp") work.LoadFromFile(source);
    if (sourceExtension == ".png") LoadPicture(source, "png", work);
    if (sourceExtension == ".gif") LoadPicture(source, "gif", work);

    if (targetExtension == ".jpg") WriteJpegFile(work, target);
    if (targetExtension == ".png") WritePngFile(work, target);
    if (targetExtension == ".gif") WriteGifFile(work, target);
    if (targetExtension == ".bmp") {
        platform::TFileStream file(target);
        work.SaveToStream(file);
        // The stream is closed here so that data lost at close is reported.
        file.Close();
    }
}
