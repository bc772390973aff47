// A small mutation fuzzer for the targets, for long runs where libFuzzer's
// compiler cannot build this code: mutates the corpus inputs at random for a
// given time and stops at the first sanitizer report.
//   <target>_mutate <corpus folder> <seconds> [seed]
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Defined by the fuzz target this driver is linked with, so one main serves them all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// The input being run, written to "crash-input" in the working folder when a
// check aborts or a sanitizer reports, so the failure can be replayed.
const Input* current = nullptr;

// Reached from the abort handler and from the sanitizer's death callback. Outside a run current is
// null and no file is written.
extern "C" void save_current_input() {
  if (current == nullptr) return;
  if (std::FILE* out = std::fopen("crash-input", "wb")) {
    std::fwrite(current->data(), 1, current->size(), out);
    std::fclose(out);
    std::fprintf(stderr, "the failing input is in crash-input (%zu bytes)\n", current->size());
  }
}

// The sanitizer runtime provides this function, so the program has to be linked with one.
extern "C" void __sanitizer_set_death_callback(void (*callback)());

void on_abort(int) {
  save_current_input();
  // Without the default action restored, the raise would lead back into this handler instead of
  // ending the process with SIGABRT.
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

// A file that cannot be opened gives an empty input, not an error.
Input read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Applies one to eight random edits in place. The corpus must not be empty, because the splice
// indexes it with pick, which gives 0 even for a size of 0.
void mutate(Input& input, const std::vector<Input>& corpus, std::mt19937_64& random) {
  // Gives a value below n; callers pass size + 1 for an insertion so that the end is a possible
  // place too.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  static const std::uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 0xEF, 0xBB, 0xBF, '\r', '\n', '"', '\\', '{', '}', '[', ']'};
  int rounds = 1 + static_cast<int>(random() % 8);
  for (int r = 0; r < rounds; ++r) {
    switch (random() % 7) {
      case 0:
        if (!input.empty()) input[pick(input.size())] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!input.empty()) input[pick(input.size())] = static_cast<std::uint8_t>(random());
        break;
      case 2:
        input.insert(input.begin() + static_cast<long>(pick(input.size() + 1)),
                     interesting[pick(sizeof interesting)]);
        break;
      case 3:
        if (!input.empty()) input.erase(input.begin() + static_cast<long>(pick(input.size())));
        break;
      case 4: {  // duplicate a run
        if (input.empty()) break;
        // at lies inside the input, so at least one byte remains: with 10 bytes and at 7, the run
        // is 1 to 3 bytes long.
        std::size_t at = pick(input.size()), len = 1 + pick(std::min<std::size_t>(64, input.size() - at));
        // The run is copied first because a vector's insert must not be given a range of that same
        // vector.
        Input run(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + len));
        input.insert(input.begin() + static_cast<long>(pick(input.size() + 1)), run.begin(), run.end());
        break;
      }
      case 5: {  // splice in part of another input
        const Input& other = corpus[pick(corpus.size())];
        if (other.empty()) break;
        std::size_t at = pick(other.size()), len = 1 + pick(other.size() - at);
        input.insert(input.begin() + static_cast<long>(pick(input.size() + 1)), other.begin() + static_cast<long>(at),
                     other.begin() + static_cast<long>(at + len));
        break;
      }
      default:
        // The new size is below the old one, so this always shortens, possibly to nothing.
        if (input.size() > 1) input.resize(pick(input.size()));
        break;
    }
  }
  // Inserted runs and splices can add up over the rounds; this keeps each input handed to the
  // target within 65536 bytes.
  if (input.size() > 1 << 16) input.resize(1 << 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <corpus> <seconds> [seed]\n", argv[0]);
    return 2;
  }
  std::vector<Input> corpus;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file()) corpus.push_back(read_file(entry.path()));
  }
  // One empty input keeps the modulo by corpus.size() below from dividing by zero and gives the
  // insertions something to grow.
  if (corpus.empty()) corpus.emplace_back();
  auto seconds = std::chrono::seconds(std::atoi(argv[2]));
  // A given seed repeats the same mutations only while the corpus files are also read in the same
  // order.
  std::mt19937_64 random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::random_device()());
  auto deadline = std::chrono::steady_clock::now() + seconds;
  std::signal(SIGABRT, on_abort);
  __sanitizer_set_death_callback(save_current_input);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The clock is read once per 256 inputs, so a run can pass its deadline by up to one batch.
    for (int i = 0; i < 256; ++i, ++runs) {
      // Works on a copy: the corpus stays as read, and mutated inputs are not added to it.
      Input input = corpus[random() % corpus.size()];
      mutate(input, corpus, random);
      current = &input;
      LLVMFuzzerTestOneInput(input.data(), input.size());
      // Cleared before input goes out of scope, so the save function cannot follow a dangling
      // pointer.
      current = nullptr;
    }
  }
  std::printf("%s: %zu inputs, no failure\n", argv[0], runs);
  return 0;
}
