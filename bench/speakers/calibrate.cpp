// Prints server/speakers/normalisation.inc from raw 16 kHz mono s16le files given on
// the command line: the mean and spread of the raw window statistics over all of them.
// Use recordings of many voices, none of those the tests use.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "speakers/features.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  std::vector<double> sum(kEmbeddingSize, 0), sum_sq(kEmbeddingSize, 0);
  std::size_t windows = 0;
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) | (bytes[2 * i + 1] << 8));
    }
    const FrameFeatures f = compute_features(pcm);
    for (std::size_t b = 0; b + 150 <= f.frames(); b += 75) {
      if (auto s = raw_statistics(f, b, b + 150)) {
        for (int d = 0; d < kEmbeddingSize; ++d) sum[d] += (*s)[d], sum_sq[d] += (*s)[d] * (*s)[d];
        ++windows;
      }
    }
  }
  if (windows == 0) return 1;
  std::printf(
      "// Fixed normalisation of the raw statistics (mean, spread), measured once over a\n"
      "// varied set of voices (%zu windows); never recomputed per recording.\n",
      windows);
  std::printf("constexpr double kStatMean[] = {");
  for (int d = 0; d < kEmbeddingSize; ++d) std::printf("%s%.5g", d ? ", " : "", sum[d] / windows);
  std::printf("};\nconstexpr double kStatScale[] = {");
  for (int d = 0; d < kEmbeddingSize; ++d) {
    const double m = sum[d] / windows;
    std::printf("%s%.5g", d ? ", " : "", std::sqrt(std::max(1e-12, sum_sq[d] / windows - m * m)));
  }
  std::printf("};\n");
}
