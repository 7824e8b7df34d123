#pragma once
#include <cstddef>
#include <memory>
#include <string>

// What one read takes from the converter's output pipe at most.
inline constexpr std::size_t PipeReadChunk = 10240;

// The last bytes of the converter's output, kept so that a failure the log does
// not explain can be explained by what the converter (or Wine, which starts it)
// said last.
class ConverterOutputTail {
public:
    static constexpr std::size_t Size = 4096;

    void Add(const char* bytes, std::size_t count) {
        kept_.append(bytes, count);
        // Trimmed only now and then, so that keeping the tail costs little per byte.
        if (kept_.size() > 4 * Size) kept_.erase(0, kept_.size() - Size);
    }
    // At most the last Size bytes.
    std::string Text() const { return kept_.size() > Size ? kept_.substr(kept_.size() - Size) : kept_; }

private:
    std::string kept_;
};

// Empties the converter's output pipe of what waits in it now, so that a
// converter that writes much never blocks on a full pipe; the bytes go to tail
// when one is given, else they are thrown away. Only bytes already waiting are
// read: the program holds the pipe's write end, so a read of an empty pipe would
// never return. Pipe gives BytesWaiting() and Read(buffer, size), as
// platform::ChildProcess does.
template <typename Pipe>
void DrainConverterOutput(Pipe& pipe, ConverterOutputTail* tail = nullptr) {
    if (pipe.BytesWaiting() == 0) return;
    const auto buffer = std::make_unique_for_overwrite<char[]>(PipeReadChunk);
    for (;;) {
        const std::size_t got = pipe.Read(buffer.get(), PipeReadChunk);
        if (tail) tail->Add(buffer.get(), got);
        if (got != PipeReadChunk || pipe.BytesWaiting() == 0) return;
    }
}
