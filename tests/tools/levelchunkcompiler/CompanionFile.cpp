/*
 * Helpers that build inputs for the chunk compiler's tests and take its output apart again. A test
 * gives a grid as rows of characters, csv turns them into gids, and mapText wraps those in a Tiled
 * map for the compiler. In the other direction readCompanionFile walks the compiled bytes with one
 * reader in file order, so each section can be found only once the section before it has been
 * read. The functions keep no state between calls.
 */
#include "CompanionFile.h"

#include "Foundation/BinaryFile.h"
#include "Levels/ChunkCellGrid.h"
#include "Levels/Split.h"

#include <fstream>
#include <iterator>

namespace ChunkCompilerTest {

CompanionFile readCompanionFile(const std::vector<uint8_t>& bytes, int32_t width, int32_t height)
{
    CompanionFile companion;
    BinaryFile file(bytes);
    for (uint8_t& byte : companion.digest) {
        byte = static_cast<uint8_t>(file.readChar());
    }
    // The split marks its cells in this grid through a pointer, so the grid is declared first and
    // outlives the split.
    ChunkCellGrid grid(width, height);
    Split split;
    split.setCells(&grid);
    split.readRectangles(file);
    split.markCells();
    companion.split = split.getSplitRectangles();
    companion.tiktak = split.getTiktakRectangles();
    companion.warpGates = split.getGateRectangles();
    companion.pimGates = split.getPimGateRectangles();
    companion.loxGates = split.getLoxGateRectangles();
    // Runs after markCells, which fills in the kinds. kindAt looks at y * columnCount + x, so this
    // row order fits it when the file's columnCount equals width.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            companion.kinds.push_back(grid.at(x, y).kind);
        }
    }

    // The count is a signed byte: zero or a negative value gives no records, and at 127 the loop
    // ends before i could overflow.
    const int8_t count = file.readChar();
    for (int8_t i = 0; i < count && !file.hasFailed(); ++i) {
        CompanionFile::RegionRecord record;
        record.key = file.readChar();
        record.upSide = static_cast<uint8_t>(file.readChar());
        companion.regions.push_back(record);
    }
    companion.rowCount = file.readInt();
    companion.columnCount = file.readInt();
    // Multiplied in 64 bits, as the product of two int32 counts can pass the int32 range. A cell
    // takes two bytes, so 2 rows of 3 columns need 12 bytes left; a larger claim returns early
    // with complete still false.
    const int64_t cells = int64_t(companion.rowCount) * companion.columnCount;
    if (file.hasFailed() || companion.rowCount < 0 || companion.columnCount < 0 ||
        cells * 2 > int64_t(file.bytesLeft())) {
        return companion;
    }
    for (int64_t i = 0; i < cells; ++i) {
        companion.cellKeys.push_back(file.readChar());
        companion.cellPadding.push_back(static_cast<uint8_t>(file.readChar()));
    }
    companion.complete = !file.hasFailed() && file.bytesLeft() == 0;
    return companion;
}

std::string mapText(int32_t width, int32_t height, int32_t firstgid, const std::string& split,
                    const std::string& regions, const std::string& extra)
{
    const std::string size = "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" "
                       "renderorder=\"right-down\" " +
                       size +
                       " tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"1\">\n"
                       " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\" "
                       "tilecount=\"64\" columns=\"8\">\n"
                       "  <image source=\"objects.png\" width=\"256\" height=\"256\"/>\n"
                       " </tileset>\n";
    if (firstgid != 0) {
        text += " <tileset firstgid=\"" + std::to_string(firstgid) +
                "\" name=\"splitkinds\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"8\" columns=\"8\">\n"
                "  <image source=\"splitkinds.png\" width=\"256\" height=\"32\"/>\n"
                " </tileset>\n";
    }
    // Ids count only the layers written: when the split text is empty, regions gets id 1.
    int layer = 1;
    for (const auto& [name, data] : {std::pair{"split", &split}, std::pair{"regions", &regions}}) {
        if (!data->empty()) {
            text += " <layer id=\"" + std::to_string(layer++) + "\" name=\"" + name + "\" " + size +
                    ">\n  <data encoding=\"csv\">\n" + *data + "\n</data>\n </layer>\n";
        }
    }
    return text + extra + "</map>\n";
}

std::string csv(const std::vector<std::string>& rows, int32_t firstgid)
{
    std::string text;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            // With firstgid 601, '4' becomes 601 + 4 - 1 = 604.
            text += c == '.' ? std::string("0") : std::to_string(firstgid + (c - '0') - 1);
            // Only the very last cell goes without a comma, so {"111", "4.."} at 601 gives
            // "601,601,601," and, on the next line, "604,0,0".
            if (x + 1 < rows[y].size() || y + 1 < rows.size()) {
                text += ',';
            }
        }
        if (y + 1 < rows.size()) {
            text += '\n';
        }
    }
    return text;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace ChunkCompilerTest
