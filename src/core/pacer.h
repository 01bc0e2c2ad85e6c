// The pace of a long read. A file on a drive can be as large as its maker
// likes (a sparse Autorun.inf of many GB costs a worm nothing), and every
// read runs on the user-interface thread: the reader hands the pacer each
// step of its work, and the pacer keeps the program answering meanwhile and
// lets the person stop the read.
#pragma once

#include <cstdint>

#include "platform/system.h"

namespace rs {

class ReadPacer {
public:
    virtual ~ReadPacer() = default;

    // A read of `path`, `total` bytes long (-1 when the length is not
    // known), begins. Every Begin is followed by one End, also when the
    // read is left by an exception. Reads may nest: a timer tick that runs
    // inside the pacer's own message loop reads a file of its own.
    virtual void Begin(const Path& path, std::int64_t total) = 0;
    // Between two chunks of the read begun last, `done` bytes read so far.
    // Called after every chunk; it must be cheap when it has nothing to do
    // (the pacer keeps its own clock). False when the person cancelled:
    // the reader then ends as at the end of the file, and its caller
    // treats the file as not read whole.
    virtual bool Continue(std::int64_t done) = 0;
    // The read begun last has ended.
    virtual void End() = 0;
};

} // namespace rs
