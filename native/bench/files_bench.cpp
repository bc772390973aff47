// compute_hashes over a large file, each algorithm alone and all four in one
// pass, and a safe write of 16 MiB. bench/files.sh runs the system's md5sum,
// sha1sum, sha256sum and cp + sync -f on the same files beside it.
//
// BQ_BENCH_HASH_FILE names the file to hash; without it a 1 GiB file is made
// in a temporary folder and removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "documents/checksum.h"
#include "documents/safe_write.h"

namespace {

using bq::documents::Algorithm;

// Times hash_file over one large file and write_file_guarded over a 16 MiB target, both working
// from a single Workspace made at first use. The Workspace owns a temporary folder, which holds
// the write target and, unless the environment names a file, the generated file to hash. Generated
// bytes come from a fixed seed, so every run sees the same content.
class Workspace {
 public:
  Workspace() {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/bq-files-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    if (const char* given = std::getenv("BQ_BENCH_HASH_FILE")) {
      hash_file_ = given;
    } else {
      hash_file_ = folder_ + "/hash.bin";
      fill(hash_file_, std::size_t(1) << 30);
    }
  }
  // A file named through the environment is not deleted. A killed process never gets here and
  // leaves the folder behind.
  ~Workspace() { std::filesystem::remove_all(folder_); }

  const std::string& hash_file() const { return hash_file_; }
  const std::string& folder() const { return folder_; }

  // Fills whole 8-byte words; a remainder stays zero. With size 20, bytes 0 to 15 are random and
  // 16 to 19 are 0.
  static std::vector<unsigned char> random_bytes(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::mt19937_64 random(1);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
  }

 private:
  static void fill(const std::string& path, std::size_t size) {
    // One 16 MiB block is written repeatedly, 64 times for 1 GiB, which keeps memory use small. A
    // size that is not a multiple of the block is rounded up.
    auto block = random_bytes(std::size_t(1) << 24);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < size; done += block.size())
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }

  std::string folder_;
  std::string hash_file_;
};

// Any first call builds everything, so running only the safe write still creates the 1 GiB file
// when none is named.
Workspace& workspace() {
  static Workspace instance;
  return instance;
}

void hash(benchmark::State& state, std::vector<Algorithm> algorithms) {
  const std::string& path = workspace().hash_file();
  (void)bq::documents::hash_file(path, algorithms);  // warm the page cache
  for (auto _ : state) {
    auto digests = bq::documents::hash_file(path, algorithms);
    if (!digests) state.SkipWithError(digests.error().c_str());
    benchmark::DoNotOptimize(digests);
  }
  // The file counts once per iteration however many algorithms run, so the rate of
  // BM_ComputeHashes_all is that of one pass computing all of them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_ComputeHashes_md5(benchmark::State& state) { hash(state, {Algorithm::Md5}); }
void BM_ComputeHashes_crc32(benchmark::State& state) { hash(state, {Algorithm::Crc32}); }
void BM_ComputeHashes_sha1(benchmark::State& state) { hash(state, {Algorithm::Sha1}); }
void BM_ComputeHashes_sha256(benchmark::State& state) { hash(state, {Algorithm::Sha256}); }
void BM_ComputeHashes_all(benchmark::State& state) {
  hash(state, {bq::documents::all_algorithms.begin(), bq::documents::all_algorithms.end()});
}

void BM_SafeWrite16MiB(benchmark::State& state) {
  auto content = Workspace::random_bytes(std::size_t(16) << 20);
  std::string target = workspace().folder() + "/safe-write.bin";
  // The target exists before the first timed write, so every iteration replaces a file. The
  // temporary stream closes at the end of this statement.
  std::ofstream(target).put('x');
  for (auto _ : state) {
    auto stamp = bq::documents::write_file_guarded(target, content, std::nullopt, std::nullopt);
    if (!stamp) state.SkipWithError(stamp.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

// Wall-clock time is used because CPU time would leave out waiting for the disk.
BENCHMARK(BM_ComputeHashes_md5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComputeHashes_crc32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComputeHashes_sha1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComputeHashes_sha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComputeHashes_all)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SafeWrite16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
