// Fuzzes the movie reader: a movie opened from memory through the same I/O context as files, and
// its first second decoded.
#include "fuzz/fuzz_common.h"
#include "platform/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    std::string error;
    auto movie = platform::MoviePlayer::open_memory(data, size, error);
    if (!movie) {
      FUZZ_EXPECT(!error.empty());
      return;
    }
    FUZZ_EXPECT(movie->width() > 0 && movie->width() <= platform::max_movie_side);
    FUZZ_EXPECT(movie->height() > 0 && movie->height() <= platform::max_movie_side);
    for (int ms = 0; ms <= 1000; ms += 100) {
      movie->decode_until(ms);
      FUZZ_EXPECT(movie->picture().size() == size_t(movie->width()) * size_t(movie->height()));
    }
  });
  return 0;
}
