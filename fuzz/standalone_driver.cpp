// Standalone driver for the fuzz targets when libFuzzer is not in use: runs
// every file of a seed corpus, then a fixed number of generated inputs
// (random bytes, random hex and line texts, and mutations of the seeds) from
// a fixed seed, so that every run tries the same inputs.
//
// Usage: <target> [corpus directory] [number of generated inputs]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Input = std::vector<uint8_t>;

constexpr uint32_t kSeed = 20030417;
constexpr long kDefaultRuns = 100000;
constexpr size_t kMaxLength = 1200;

// Characters that matter to the targets: hex digits, line ends, signs.
const char kInterestingCharacters[] = "0123456789ABCDEF0123456789ABCDEF\n\n\r -+afz\t";

std::vector<Input> readCorpus(const char* directory) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    if (error) {
        std::fprintf(stderr, "cannot read corpus %s: %s\n", directory, error.message().c_str());
        std::exit(2);
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Input> corpus;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

class InputMaker {
  public:
    explicit InputMaker(const std::vector<Input>& corpus) : corpus_(corpus), random_(kSeed) {}

    Input next() {
        switch (below(corpus_.empty() ? 2 : 4)) {
            case 0:
                return randomBytes();
            case 1:
                return interestingText();
            default:
                return mutated(corpus_[below(corpus_.size())]);
        }
    }

  private:
    size_t below(size_t limit) {
        return std::uniform_int_distribution<size_t>(0, limit - 1)(random_);
    }
    uint8_t anyByte() { return static_cast<uint8_t>(below(256)); }
    uint8_t interestingByte() {
        return static_cast<uint8_t>(
            kInterestingCharacters[below(sizeof(kInterestingCharacters) - 1)]);
    }

    Input randomBytes() {
        Input input(below(kMaxLength / 2));
        for (uint8_t& byte : input) byte = anyByte();
        return input;
    }

    Input interestingText() {
        Input input(below(kMaxLength / 2));
        for (uint8_t& byte : input) byte = interestingByte();
        return input;
    }

    Input mutated(Input input) {
        size_t steps = 1 + below(4);
        for (size_t step = 0; step < steps; ++step) mutateOnce(input);
        if (input.size() > kMaxLength) input.resize(kMaxLength);
        return input;
    }

    void mutateOnce(Input& input) {
        size_t position = input.empty() ? 0 : below(input.size());
        switch (below(7)) {
            case 0:  // flip one bit
                if (!input.empty()) input[position] ^= static_cast<uint8_t>(1u << below(8));
                break;
            case 1:  // any byte
                if (!input.empty()) input[position] = anyByte();
                break;
            case 2:  // a hex digit or line character
                if (!input.empty()) input[position] = interestingByte();
                break;
            case 3:  // insert a few characters
                input.insert(input.begin() + static_cast<long>(position), 1 + below(8),
                             interestingByte());
                break;
            case 4:  // erase a stretch
                if (!input.empty()) {
                    size_t count = std::min(input.size() - position, 1 + below(16));
                    input.erase(input.begin() + static_cast<long>(position),
                                input.begin() + static_cast<long>(position + count));
                }
                break;
            case 5:  // cut the end
                input.resize(position);
                break;
            default:  // repeat a stretch
                if (!input.empty()) {
                    size_t count = std::min(input.size() - position, 1 + below(64));
                    Input stretch(input.begin() + static_cast<long>(position),
                                  input.begin() + static_cast<long>(position + count));
                    input.insert(input.begin() + static_cast<long>(position), stretch.begin(),
                                 stretch.end());
                }
                break;
        }
    }

    const std::vector<Input>& corpus_;
    std::mt19937 random_;
};

// Runs one input from a buffer of exactly its size, so that a sanitizer
// build reports any read past its end.
// An empty input gets a valid pointer, as libFuzzer gives it.
void run(const Input& input) {
    static const uint8_t kNoData[1] = {0};
    if (input.empty()) {
        LLVMFuzzerTestOneInput(kNoData, 0);
        return;
    }
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
    std::memcpy(exact.get(), input.data(), input.size());
    LLVMFuzzerTestOneInput(exact.get(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Input> corpus;
    if (argc > 1) corpus = readCorpus(argv[1]);
    long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : kDefaultRuns;

    for (const Input& input : corpus) run(input);
    InputMaker maker(corpus);
    for (long i = 0; i < runs; ++i) run(maker.next());
    run(Input());
    std::printf("%zu seeds and %ld generated inputs ran\n", corpus.size(), runs);
    return 0;
}
