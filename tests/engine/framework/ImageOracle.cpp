/*
 * Runs Python programs in a child interpreter and reads files back as bytes. The two functions
 * meet through the file system: a program writes to a path and, once runPython has returned, the
 * caller can read it.
 */
#include "ImageOracle.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace ImageOracle {

namespace {

constexpr const char* kPrelude = R"(
import random, struct, subprocess
from PIL import Image
CONVERT = '/usr/bin/convert'
def noise(mode, w, h, seed):
    r = random.Random(seed)
    return Image.frombytes(mode, (w, h), bytes(r.randrange(256) for _ in range(w * h * len(mode))))
def oracle(source, out, grey=False):
    im = Image.open(source)
    im.load()
    im = im.convert('L' if grey else 'RGBA').transpose(Image.FLIP_TOP_BOTTOM)
    open(out, 'wb').write(im.tobytes())
    open(out + '.size', 'w').write('%d %d' % im.size)
)";

} // namespace

bool runPython(const std::string& program)
{
    const std::string text = std::string(kPrelude) + program;
    char python[] = "/usr/bin/python3";
    char flag[] = "-c";
    // posix_spawn wants non-const argument pointers; `text` owns the characters and must live
    // until the child has started.
    char* argv[] = {python, flag, const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, python, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // A child killed by a signal fails WIFEXITED, so it counts as a failure just as a non-zero
    // exit does.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ImageOracle
