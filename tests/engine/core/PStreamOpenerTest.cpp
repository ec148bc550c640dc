/*
 * Checks how PStream picks an opener by the scheme in a directory and then passes the opened
 * stream through registered filters. Openers return in-memory streams whose first byte tells them
 * apart, and filters wrap a stream, leave it alone or refuse it. The list of entries is shared by
 * the whole process, so a scoped Registration adds and removes them around each test body.
 * MemoryStream::liveCount is shared as well: the fixture clears it before a test and expects zero
 * afterwards, which exposes leaked layers.
 */
#include "core/PStreamOpener.h"

#include "core/PStream.h"
#include "support/StreamFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using Ruviv::PStream;
using Ruviv::PStreamOpener;
using TestSupport::MemoryStream;

// Which opener made a stream: the first byte of its data.
PStream* openAlpha(const char*, const char*, bool)
{
    return new MemoryStream({'a'});
}
PStream* openBeta(const char*, const char*, bool)
{
    return new MemoryStream({'b'});
}
// Yields a stream object that exists but reports itself as not open, unlike an opener that returns
// null.
PStream* openClosed(const char*, const char*, bool)
{
    MemoryStream* stream = new MemoryStream({'c'});
    stream->opened = false;
    return stream;
}

// A stream that owns the stream it wraps and shifts each byte by one.
class ShiftStream : public MemoryStream
{
public:
    // The wrapper is a MemoryStream too, so each layer adds to liveCount, and deleting the
    // outermost layer deletes the chain below it.
    explicit ShiftStream(PStream* inner) : MemoryStream({}), inner(inner) {}
    size_t readRaw(void* buffer, size_t n) override
    {
        size_t count = inner->read(buffer, n);
        for (size_t i = 0; i < count; ++i) {
            static_cast<uint8_t*>(buffer)[i] += 1;
        }
        return count;
    }

private:
    std::unique_ptr<PStream> inner;
};

// Wraps that shiftTwice may still make. A test sets it before opening; reading it afterwards shows
// whether the filter ran.
int gShiftsLeft = 0;
// Returning the same pointer means "unchanged"; a new pointer hands over a wrapper that now owns
// the old stream.
PStream* shiftTwice(PStream* stream)
{
    if (gShiftsLeft == 0) {
        return stream;
    }
    --gShiftsLeft;
    return new ShiftStream(stream);
}
PStream* shiftForever(PStream* stream)
{
    return new ShiftStream(stream);
}
// Returns null without deleting its argument, so the stream stays with the code that called the
// filter.
PStream* refuse(PStream*)
{
    return nullptr;
}
PStream* keep(PStream* stream)
{
    return stream;
}

// Registers entries for one test body and takes them out again when it ends.
class Registration
{
public:
    // Entries are registered in list order, so the last one in the list is the newest.
    explicit Registration(std::initializer_list<PStreamOpener*> list) : entries(list)
    {
        for (PStreamOpener* entry : entries) {
            EXPECT_EQ(PStream::registerOpener(entry), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    ~Registration()
    {
        for (PStreamOpener* entry : entries) {
            EXPECT_EQ(PStream::unregisterOpener(entry), Ruviv::PE_RESULT_NO_ERROR);
        }
    }

private:
    std::vector<PStreamOpener*> entries;
};

class PStreamOpenerTest : public TestSupport::SmallBlockPoolTest
{
protected:
    void SetUp() override
    {
        SmallBlockPoolTest::SetUp();
        MemoryStream::liveCount = 0;
    }
    // Runs after the test body's locals are gone, so every Registration has already emptied the
    // list and every local stream is deleted.
    void TearDown() override
    {
        EXPECT_EQ(PStreamOpener::getFirst(), nullptr);
        EXPECT_EQ(MemoryStream::liveCount, 0) << "a stream was leaked";
        SmallBlockPoolTest::TearDown();
    }
    // The first byte the stream delivers, -2 for no stream; the stream is deleted.
    static int firstByteOf(PStream* opened)
    {
        std::unique_ptr<PStream> stream(opened);
        // -2 keeps "no stream" apart from the -1 that getChar gives at the end of the data.
        if (stream == nullptr) {
            return -2;
        }
        int c = stream->getChar();
        stream->close();
        return c;
    }
};

TEST_F(PStreamOpenerTest, ChoosesTheNewestOpenerOfTheDirectorysScheme)
{
    PStreamOpener alpha("mem", &openAlpha);
    PStreamOpener beta("mem", &openBeta);
    PStreamOpener other("memx", &openAlpha);
    Registration registration({&alpha, &other, &beta});
    EXPECT_EQ(PStream::registerOpener(&alpha), Ruviv::PE_RESULT_NO_ERROR) << "listed twice would loop";
    struct Case
    {
        const char* directory;
        int first;
    };
    // The scheme has to match as a whole: "memx:" does not reach the "mem" openers, nor does the
    // shorter "me:" or "memory/a", which has no colon.
    const Case cases[] = {
        {"mem:/a", 'b'}, {"memx:/a", 'a'}, {"memory/a", -2}, {"me:", -2}, {"", -2}, {nullptr, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory != nullptr ? c.directory : "null");
        EXPECT_EQ(firstByteOf(PStream::openByPrefix("f", c.directory, true)), c.first);
    }
    ASSERT_EQ(PStream::unregisterOpener(&beta), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(firstByteOf(PStream::openByPrefix("f", "mem:/a", true)), 'a');
    // Removing an unlisted entry counts as success, which also lets the Registration destructor
    // remove beta a second time.
    EXPECT_EQ(PStream::unregisterOpener(&beta), Ruviv::PE_RESULT_NO_ERROR) << "no longer listed";
    EXPECT_EQ(PStream::registerOpener(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(PStreamOpenerTest, FiltersWrapInPassesUntilAPassChangesNothing)
{
    PStreamOpener opener("mem", &openAlpha);
    PStreamOpener shifter(&shiftTwice);
    PStreamOpener keeper(&keep);
    Registration registration({&opener, &shifter, &keeper});
    // Two wraps each add one to the byte, so 'a' becomes 'b' and then 'c'. After that both filters
    // return their argument and the passes end.
    gShiftsLeft = 2;
    EXPECT_EQ(firstByteOf(PStream::openWithFilters("f", "mem:/", true)), 'c');
    // openByPrefix and writing streams skip the filters.
    gShiftsLeft = 2;
    EXPECT_EQ(firstByteOf(PStream::openByPrefix("f", "mem:/", true)), 'a');
    EXPECT_EQ(firstByteOf(PStream::openWithFilters("f", "mem:/", false)), 'a');
    EXPECT_EQ(gShiftsLeft, 2);
}

TEST_F(PStreamOpenerTest, AFilterThatRefusesFailsTheOpenAndFreesTheStream)
{
    PStreamOpener opener("mem", &openAlpha);
    PStreamOpener refuser(&refuse);
    Registration registration({&opener, &refuser});
    EXPECT_EQ(PStream::openWithFilters("f", "mem:/", true), nullptr);
    EXPECT_EQ(MemoryStream::liveCount, 0);
}

TEST_F(PStreamOpenerTest, EndlessWrappingStopsAndFreesEveryLayer)
{
    PStreamOpener opener("mem", &openAlpha);
    // This filter never returns its argument, so no pass is ever without change and the open has
    // to give up by itself.
    PStreamOpener wrapper(&shiftForever);
    Registration registration({&opener, &wrapper});
    EXPECT_EQ(PStream::openWithFilters("f", "mem:/", true), nullptr);
    EXPECT_EQ(MemoryStream::liveCount, 0);
}

TEST_F(PStreamOpenerTest, AStreamThatDidNotOpenSkipsTheFilters)
{
    PStreamOpener opener("mem", &openClosed);
    PStreamOpener refuser(&refuse);
    Registration registration({&opener, &refuser});
    // The refusing filter would have turned the result into null, so getting a stream back proves
    // that it was not called.
    std::unique_ptr<PStream> stream(PStream::openWithFilters("f", "mem:/", true));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->isOpen());
}

} // namespace
