/*
 * Reads a texture from a parser, writes it back, and copies one texture into another. Loading goes
 * from attributes to the base class, then to the shape, then to the image data, which comes as
 * typed image blocks or in an older layout with one element per level. Saving writes attributes,
 * base class data and blocks, and uses the block layout only. Both directions share the attribute
 * ids, which are reached through the descriptor tables, so an attribute needs a table row before
 * load or save can use it. An image block passes to the texture only after it has been read in
 * full; until then the loading code has to free it on failure.
 */
#include "render/PTexture.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"

#include <cstring>

namespace Ruviv {

namespace {

// The ids start at 0 and no function here assigns them; the tables below hand out their addresses
// to be filled in. Loading and saving therefore depend on the class descriptors having been set up
// first.
uint32_t widthAttributeId = 0;
uint32_t heightAttributeId = 0;
uint32_t depthAttributeId = 0;
uint32_t texelFormatAttributeId = 0;
uint32_t transientAttributeId = 0;
uint32_t wrapSAttributeId = 0;
uint32_t wrapTAttributeId = 0;
uint32_t wrapRAttributeId = 0;
uint32_t minFilterAttributeId = 0;
uint32_t magFilterAttributeId = 0;
uint32_t automipmapAttributeId = 0;
uint32_t numberMipMapLevelsAttributeId = 0;
uint32_t msaaTypeAttributeId = 0;
uint32_t gammaRemapRAttributeId = 0;
uint32_t gammaRemapGAttributeId = 0;
uint32_t gammaRemapBAttributeId = 0;
uint32_t gammaRemapAAttributeId = 0;
uint32_t enableCompareAttributeId = 0;
uint32_t maxAnisotropyAttributeId = 0;
uint32_t lodBiasAttributeId = 0;
uint32_t enableVertexTextureAttributeId = 0;
uint32_t resolveMSAAAttributeId = 0;
uint32_t borderColorAttributeId = 0;
uint32_t imageBlockCountAttributeId = 0;
uint32_t typenameAttributeId = 0;
uint32_t blockSizeAttributeId = 0;

// Each row ties a name in the file to its id variable and its stored type. The type has to agree
// with the variable passed when the attribute is read or written: Integer rows go through int32_t,
// the two Float rows through the float members, and texelFormat through a string.
const PAttributeDescriptor kTextureAttributes[] = {
    {"width", &widthAttributeId, PAttributeType::Integer},
    {"height", &heightAttributeId, PAttributeType::Integer},
    {"depth", &depthAttributeId, PAttributeType::Integer},
    {"texelFormat", &texelFormatAttributeId, PAttributeType::String},
    {"transient", &transientAttributeId, PAttributeType::Integer},
    {"wrapS", &wrapSAttributeId, PAttributeType::Integer},
    {"wrapT", &wrapTAttributeId, PAttributeType::Integer},
    {"wrapR", &wrapRAttributeId, PAttributeType::Integer},
    {"minFilter", &minFilterAttributeId, PAttributeType::Integer},
    {"magFilter", &magFilterAttributeId, PAttributeType::Integer},
    {"automipmap", &automipmapAttributeId, PAttributeType::Integer},
    {"numberMipMapLevels", &numberMipMapLevelsAttributeId, PAttributeType::Integer},
    {"msaaType", &msaaTypeAttributeId, PAttributeType::Integer},
    {"gammaRemapR", &gammaRemapRAttributeId, PAttributeType::Integer},
    {"gammaRemapG", &gammaRemapGAttributeId, PAttributeType::Integer},
    {"gammaRemapB", &gammaRemapBAttributeId, PAttributeType::Integer},
    {"gammaRemapA", &gammaRemapAAttributeId, PAttributeType::Integer},
    {"enableCompare", &enableCompareAttributeId, PAttributeType::Integer},
    {"maxAnisotropy", &maxAnisotropyAttributeId, PAttributeType::Float},
    {"lodBias", &lodBiasAttributeId, PAttributeType::Float},
    {"enableVertexTexture", &enableVertexTextureAttributeId, PAttributeType::Integer},
    {"resolveMSAA", &resolveMSAAAttributeId, PAttributeType::Integer},
    {"borderColor", &borderColorAttributeId, PAttributeType::Integer},
    {"imageBlockCount", &imageBlockCountAttributeId, PAttributeType::Integer},
};
// The descriptor for this table is given its row count as a literal 2, so a new row here needs
// that number raised too.
const PAttributeDescriptor kImageBlockAttributes[] = {
    {"typename", &typenameAttributeId, PAttributeType::String},
    {"size", &blockSizeAttributeId, PAttributeType::Integer},
};

// When the attribute cannot be read, value keeps what it had, so callers put the default in first.
// Load starts the depth at 1, for example, and a file without "depth" gives a 2D image.
bool readInteger(PParser& parser, uint32_t id, uint32_t& value)
{
    int32_t read = 0;
    if (!parser.getAttributeValue(id, &read)) {
        return false;
    }
    // Only the sign interpretation changes, not the bits: writeInteger stores a border colour of
    // 0xFFFFFFFF as -1 and it comes back here as 0xFFFFFFFF. By the same route a negative width in
    // a file becomes a very large one.
    value = static_cast<uint32_t>(read);
    return true;
}

// Follows the same rule as readInteger for a missing attribute, and takes every nonzero integer as
// true.
bool readFlag(PParser& parser, uint32_t id, bool& value)
{
    int32_t read = 0;
    if (!parser.getAttributeValue(id, &read)) {
        return false;
    }
    value = read != 0;
    return true;
}

PResult writeInteger(PParser& parser, uint32_t id, uint32_t value)
{
    const auto written = static_cast<int32_t>(value);
    return parser.setAttributeValue(id, PAttributeType::Integer, &written);
}

} // namespace

// The attribute count is computed from the table, so adding a texture attribute takes an id
// variable and a row but no change here.
PClassDescriptor PTexture::classDescriptor("TEXTURE", &createInstance<PTexture>, &PRenderInterfaceBound::classDescriptor,
                                           kTextureAttributes,
                                           sizeof(kTextureAttributes) / sizeof(kTextureAttributes[0]));
// These two elements have no creation function and no parent class: they are not objects, and
// loadImageBlock and saveImageBlock step through them by hand.
PClassDescriptor PTexture::imageBlockClass("TEXTUREIMAGEBLOCK", nullptr, nullptr, kImageBlockAttributes, 2);
PClassDescriptor PTexture::imageBlockDataClass("TEXTUREIMAGEBLOCKDATA", nullptr, nullptr, nullptr, 0);

// Reads texel data into a buffer the caller has already sized. Its address also acts as a marker:
// loadImageBlock compares a type's load function with it to choose the path that lets the buffer
// grow while reading.
PResult PTexture::readTexelData(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture)
{
    const PDataType* type = getTexelFileType(texture->texelFormat);
    const uint32_t whole = size / type->getSize();
    // The file holds whole elements only, so a tail shorter than one element is zeroed instead of
    // read. With size 10 and 4-byte elements, whole is 2, bytes 0-7 come from the parser and bytes
    // 8-9 become 0.
    std::memset(data + whole * type->getSize(), 0, size - whole * type->getSize());
    return parser.readData(type, data, whole);
}

// The counterpart of readTexelData: the division drops a tail shorter than one element, so 10
// bytes of 4-byte elements are written as 2 elements. The block's "size" attribute still says 10,
// and loading fills the last 2 bytes with zeros.
PResult PTexture::writeTexelData(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture)
{
    const PDataType* type = getTexelFileType(texture->texelFormat);
    return parser.writeData(type, data, size / type->getSize());
}

// All attributes are read before the base class load, because that call leaves the parser on the
// image elements that follow. Settings are applied to the texture as they are read, so a load that
// fails later leaves it partly changed.
PResult PTexture::load(PParser& parser)
{
    const char* formatName = nullptr;
    if (!parser.readStringAttribute(texelFormatAttributeId, formatName)) {
        printf("PTexture::load : a texture needs \"texelFormat\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    bool flag = false;
    // The flag is touched only when the attribute is present, so a missing one keeps the texture's
    // current setting. This one is needed early, since loadOlderImage asks isTransient() to decide
    // whether to read texels.
    if (readFlag(parser, transientAttributeId, flag)) {
        setTransient(flag);
    }
    const uint32_t format = getTexelFormatByName(formatName);
    uint32_t w = 0;
    uint32_t h = 0;
    // Depth is the one dimension that may be missing; width and height are required by the test
    // below.
    uint32_t d = 1;
    if (format == kTexelFormatNone || !readInteger(parser, widthAttributeId, w) ||
        !readInteger(parser, heightAttributeId, h)) {
        printf("PTexture::load : a texture needs \"width\", \"height\" and a known \"texelFormat\" (\"%s\")\n",
               formatName);
        return PE_RESULT_CORRUPT_DATA;
    }
    (void)readInteger(parser, depthAttributeId, d);
    if (readFlag(parser, enableCompareAttributeId, flag)) {
        setEnableCompare(flag);
    }
    (void)readInteger(parser, borderColorAttributeId, borderColor);
    if (readFlag(parser, enableVertexTextureAttributeId, flag)) {
        setEnableVertexTexture(flag);
    }
    if (readFlag(parser, resolveMSAAAttributeId, flag)) {
        setResolveMSAA(flag);
    }
    (void)parser.getAttributeValue(lodBiasAttributeId, &lodBias);
    (void)parser.getAttributeValue(maxAnisotropyAttributeId, &maxAnisotropy);
    (void)readInteger(parser, wrapSAttributeId, wrapS);
    (void)readInteger(parser, wrapTAttributeId, wrapT);
    (void)readInteger(parser, wrapRAttributeId, wrapR);
    (void)readInteger(parser, minFilterAttributeId, minFilter);
    (void)readInteger(parser, magFilterAttributeId, magFilter);
    // Unlike the flags above, a missing gamma attribute does not keep the old setting: all four
    // start false and are set together.
    bool gamma[4] = {};
    (void)readFlag(parser, gammaRemapRAttributeId, gamma[0]);
    (void)readFlag(parser, gammaRemapGAttributeId, gamma[1]);
    (void)readFlag(parser, gammaRemapBAttributeId, gamma[2]);
    (void)readFlag(parser, gammaRemapAAttributeId, gamma[3]);
    setGammaRemap(gamma[0], gamma[1], gamma[2], gamma[3]);
    bool automipmap = true;
    (void)readFlag(parser, automipmapAttributeId, automipmap);
    uint32_t mipLevels = 0;
    // Without a level count there is no explicit chain to read, so automipmap is forced on even if
    // the file says 0. Save relies on this, leaving the count out when automipmap is set.
    if (!readInteger(parser, numberMipMapLevelsAttributeId, mipLevels)) {
        automipmap = true;
        mipLevels = 0;
    }
    setAutomipmap(automipmap);
    (void)readInteger(parser, msaaTypeAttributeId, msaaType);
    uint32_t blockCount = 0;
    (void)readInteger(parser, imageBlockCountAttributeId, blockCount);

    PResult result = PRenderInterfaceBound::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Checked before setShape so that an absurd count from the file is turned down before a chain
    // is laid out for it.
    if (mipLevels > kMaxMipLevels) {
        printf("PTexture::load : %s: %u mip levels, at most %u are allowed\n", getName(), mipLevels, kMaxMipLevels);
        return PE_RESULT_CORRUPT_DATA;
    }
    // The shape is set without storage: the blocks come from the file, and a chain the file does not
    // hold must cost no memory.
    result = setShape(w, h, d, format, mipLevels, false);
    if (result != PE_RESULT_NO_ERROR) {
        printf("PTexture::load : %s: %u mip levels do not fit %u x %u x %u\n", getName(), mipLevels, w, h, d);
        return result;
    }
    // Block sizes are 32-bit in the file and in memory, and loadOlderImage casts level sizes to
    // uint32_t. This limit on the whole chain keeps those casts from cutting off bits.
    if (getChainSize() > UINT32_MAX) {
        printf("PTexture::load : %s: the image of %u x %u x %u %s does not fit 4 GiB\n", getName(), w, h, d,
               getTexelFormatName(format));
        return PE_RESULT_CORRUPT_DATA;
    }
    // The shape has just changed, so a raw block made for an earlier one must not stay behind,
    // even when loadOlderImage goes on to read no texels.
    removeImageBlocks(&PTextureImageBlockType::raw);
    if (parser.isCurrentElement(&imageClass)) {
        result = loadOlderImage(parser, &PTextureImageBlockType::raw);
    } else {
        (void)setImageBlockCount(0);
    }
    // The count comes from the file and includes blocks whose type is unknown here, so it can be
    // higher than the number of blocks appended. The loop ends at the first error, and blocks
    // appended before it stay in the texture.
    for (uint32_t i = 0; i < blockCount && result == PE_RESULT_NO_ERROR; ++i) {
        PTextureImageBlock block;
        result = loadImageBlock(parser, block);
        if (result == PE_RESULT_NO_ERROR && block.type != nullptr) {
            result = appendImageBlock(block);
            // Once appended, the data belongs to the texture. If appending fails, this function
            // still owns it and has to free it.
            if (result != PE_RESULT_NO_ERROR) {
                PMemory::freeAligned(block.data);
            }
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 1, "PTexture::load", getName());
        }
    }
    return result;
}

// The older layout: level 0 in a TEXTUREIMAGE element, then (without automipmap) each further
// level in a TEXTUREMIPMAP element. Level 0 is read before the chain's block is made, so the
// block never exceeds what the file backs by more than the smaller levels.
PResult PTexture::loadOlderImage(PParser& parser, PTextureImageBlockType* type)
{
    // When this is false the elements are still stepped over, which keeps the parser in the right
    // place for whatever follows the image.
    const bool reading = !isTransient() && hasLocalData();
    if (reading) {
        const PDataType* fileType = getTexelFileType(texelFormat);
        const uint64_t levelSize = getLevelSize(width, height, depth);
        uint8_t* level = nullptr;
        // The reader wants a number of elements, not bytes, hence the division by the size of the
        // file type.
        PResult result = detail::readLocalBlock(parser, fileType, levelSize / fileType->getSize(), level);
        if (result == PE_RESULT_NO_ERROR) {
            result = removeAndAllocate(type);
            if (result == PE_RESULT_NO_ERROR) {
                std::memcpy(findImageBlock(type)->data, level, static_cast<size_t>(levelSize));
            }
            // Level 0 now has its copy in the chain's block, or no block could be made; the
            // temporary buffer is done with in both cases.
            PMemory::freeAligned(level);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    PResult result = detail::advance(parser, 2, "PTexture::load", getName());
    // numberMipMapLevels does not count level 0, so step i of this loop deals with level i + 1.
    // With a count of 3 the levels read are 1, 2 and 3.
    for (uint32_t i = 0; i < numberMipMapLevels && !isAutomipmap() && result == PE_RESULT_NO_ERROR; ++i) {
        // The parser does not move here, so once some other element is reached, the remaining
        // rounds find the same one and also do nothing.
        if (!parser.isCurrentElement(&mipMapClass)) {
            continue;
        }
        if (reading) {
            uint32_t w = 0;
            uint32_t h = 0;
            uint32_t d = 0;
            levelShape(i + 1, w, h, d);
            result = readTexelData(parser, getBlockLevel(type, i + 1), static_cast<uint32_t>(getLevelSize(w, h, d)),
                                   this);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 2, "PTexture::load", getName());
        }
    }
    return result;
}

// Reads one block element and the data element inside it. On success block is either filled, and
// the caller owns its data, or left untouched because the type is unknown; load tells these apart
// by block.type.
PResult PTexture::loadImageBlock(PParser& parser, PTextureImageBlock& block)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    const char* typeName = nullptr;
    uint32_t size = 0;
    if (!parser.isCurrentElement(&imageBlockClass) || !parser.readStringAttribute(typenameAttributeId, typeName) ||
        !readInteger(parser, blockSizeAttributeId, size)) {
        printf("PTexture::load : %s: expected TEXTUREIMAGEBLOCK with \"typename\" and \"size\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    PTextureImageBlockType* type = PTextureImageBlockType::find(typeName);
    // The raw blocks serve the whole chain to getImageData, uploads and flips.
    if (isRawBlockType(type) && size < getChainSize()) {
        printf("PTexture::load : %s: a %s block of %u bytes is smaller than the image's %llu\n", getName(), typeName,
               size, static_cast<unsigned long long>(getChainSize()));
        return PE_RESULT_CORRUPT_DATA;
    }
    // The parser moves on before the name is needed for the message at the end, so the name is
    // copied now. strncpy may leave a full buffer unterminated, hence the explicit zero.
    char discarded[PParser::kMaxStringLength + 1];
    std::strncpy(discarded, typeName, sizeof(discarded) - 1);
    discarded[sizeof(discarded) - 1] = '\0';
    PResult result = detail::advance(parser, 1, "PTexture::load", getName());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (!parser.isCurrentElement(&imageBlockDataClass)) {
        printf("PTexture::load : %s: expected TEXTUREIMAGEBLOCKDATA\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    uint8_t* data = nullptr;
    // A type that is unknown or has no load function is read as plain bytes. For an unknown type
    // this serves only to get the parser past the data.
    if (type == nullptr || type->getLoadFunction() == nullptr || type->getLoadFunction() == &readTexelData) {
        // The built-in layouts grow their buffer as the bytes arrive.
        const PDataType* fileType = type != nullptr && type->getLoadFunction() == &readTexelData
                                        ? getTexelFileType(texelFormat)
                                        : getRenderDataType(kDataTypeUchar);
        const uint32_t whole = size / fileType->getSize();
        result = detail::readLocalBlock(parser, fileType, whole, data);
        // The size is not a multiple of the element size, so the buffer read so far is shorter
        // than the block. With size 10 and 4-byte elements it holds 8 bytes; a 10-byte buffer
        // replaces it, with those 8 copied in and the last 2 zero.
        if (result == PE_RESULT_NO_ERROR && whole * fileType->getSize() != size) {
            uint8_t* padded = static_cast<uint8_t*>(detail::allocateLocalBlock(size));
            if (padded == nullptr) {
                result = PE_RESULT_OUT_OF_MEMORY;
            } else {
                std::memset(padded, 0, size);
                std::memcpy(padded, data, whole * fileType->getSize());
            }
            PMemory::freeAligned(data);
            data = padded;
        }
    } else {
        // A type with its own load function gets the complete buffer up front, since how much it
        // reads at a time is its own affair.
        data = static_cast<uint8_t*>(detail::allocateLocalBlock(size));
        result = data == nullptr ? PE_RESULT_OUT_OF_MEMORY : type->load(parser, data, size, this);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Two steps here, one before the data and one in load after each block make four parser
        // steps per block. Changing one of them would leave the next block's element check on the
        // wrong element.
        result = detail::advance(parser, 2, "PTexture::load", getName());
    }
    if (result != PE_RESULT_NO_ERROR) {
        PMemory::freeAligned(data);
        return result;
    }
    // Reported as success, so that a file with an extra block type still loads the blocks that are
    // known.
    if (type == nullptr) {
        printf("Discarding image block type %s at load time\n", discarded);
        PMemory::freeAligned(data);
        return PE_RESULT_NO_ERROR;
    }
    block = PTextureImageBlock{type, data, size};
    return PE_RESULT_NO_ERROR;
}

// Attributes go first, then the base class, then the blocks, which is the order load expects. Each
// step runs only while result is free of errors, so the first failure is the one returned.
PResult PTexture::save(PParser& parser)
{
    PResult result = writeInteger(parser, widthAttributeId, width);
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, heightAttributeId, height);
    }
    // Left out when it is 1, the value load assumes for a missing depth.
    if (result == PE_RESULT_NO_ERROR && depth != 1) {
        result = writeInteger(parser, depthAttributeId, depth);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(texelFormatAttributeId, PAttributeType::String,
                                          getTexelFormatName(texelFormat));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, transientAttributeId, isTransient() ? 1 : 0);
    }
    if (result == PE_RESULT_NO_ERROR && isEnableCompare()) {
        result = writeInteger(parser, enableCompareAttributeId, 1);
    }
    if (result == PE_RESULT_NO_ERROR && isEnableVertexTexture()) {
        result = writeInteger(parser, enableVertexTextureAttributeId, 1);
    }
    // A new texture resolves multisampling, and a load without the attribute keeps that; so a
    // cleared flag is written too (as 0), or it would come back set.
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, resolveMSAAAttributeId, isResolveMSAA() ? 1 : 0);
    }
    // This attribute and the next three are skipped at a fixed value. Load leaves the member alone
    // when they are missing, so the skipped values must match those a new texture starts with.
    if (result == PE_RESULT_NO_ERROR && borderColor != 0) {
        result = writeInteger(parser, borderColorAttributeId, borderColor);
    }
    if (result == PE_RESULT_NO_ERROR && maxAnisotropy != 1.0f) {
        result = parser.setAttributeValue(maxAnisotropyAttributeId, PAttributeType::Float, &maxAnisotropy);
    }
    if (result == PE_RESULT_NO_ERROR && lodBias != 0.0f) {
        result = parser.setAttributeValue(lodBiasAttributeId, PAttributeType::Float, &lodBias);
    }
    if (result == PE_RESULT_NO_ERROR && msaaType != 0) {
        result = writeInteger(parser, msaaTypeAttributeId, msaaType);
    }
    // One bit per channel, from R in bit 0 to A in bit 3. A value of 5 is written as R 1, G 0, B
    // 1, A 0.
    const uint32_t gamma = getGammaRemap();
    const struct
    {
        uint32_t id;
        uint32_t value;
    } kValues[] = {
        {wrapSAttributeId, wrapS},
        {wrapTAttributeId, wrapT},
        {wrapRAttributeId, wrapR},
        {minFilterAttributeId, minFilter},
        {magFilterAttributeId, magFilter},
        {gammaRemapRAttributeId, gamma & 1u},
        {gammaRemapGAttributeId, (gamma >> 1) & 1u},
        {gammaRemapBAttributeId, (gamma >> 2) & 1u},
        {gammaRemapAAttributeId, (gamma >> 3) & 1u},
        {automipmapAttributeId, isAutomipmap() ? 1u : 0u},
    };
    for (const auto& value : kValues) {
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, value.id, value.value);
        }
    }
    // The presence of this attribute carries meaning: load takes a missing count as automipmap
    // with 0 levels.
    if (result == PE_RESULT_NO_ERROR && !isAutomipmap()) {
        result = writeInteger(parser, numberMipMapLevelsAttributeId, numberMipMapLevels);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, imageBlockCountAttributeId, imageBlockCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInterfaceBound::save(parser);
    }
    for (uint32_t i = 0; i < imageBlockCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = saveImageBlock(parser, imageBlocks[i]);
    }
    return result;
}

// Nests the data element inside the block element. The attributes must be set before the inner
// element begins, while the outer one is still current. After an error the open elements are not
// ended.
PResult PTexture::saveImageBlock(PParser& parser, const PTextureImageBlock& block)
{
    if (block.type == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    PResult result = parser.beginElement(&imageBlockClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(typenameAttributeId, PAttributeType::String, block.type->getName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, blockSizeAttributeId, block.size);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.beginElement(&imageBlockDataClass);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = block.type->save(parser, block.data, block.size, this);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.endElement(&imageBlockDataClass);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&imageBlockClass) : result;
}

// Gives the clone its own copy of every block's bytes, while the block type pointers are shared.
// The shape members are assigned directly, so no storage is allocated for a chain that the copied
// blocks are about to supply.
PResult PTexture::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInterfaceBound::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PTexture*>(clone);
    copy->width = width;
    copy->height = height;
    copy->depth = depth;
    copy->texelFormat = texelFormat;
    copy->numberMipMapLevels = numberMipMapLevels;
    copy->bitsPerTexel = bitsPerTexel;
    copy->setMinFilter(minFilter);
    copy->setMagFilter(magFilter);
    copy->setWrapS(wrapS);
    copy->setWrapT(wrapT);
    copy->setWrapR(wrapR);
    copy->setMsaaType(msaaType);
    copy->setAutomipmap(isAutomipmap());
    const uint32_t gamma = getGammaRemap();
    copy->setGammaRemap((gamma & 1u) != 0, (gamma & 2u) != 0, (gamma & 4u) != 0, (gamma & 8u) != 0);
    copy->setBaseMipLevel(baseMipLevel);
    copy->setMaxMipLevel(maxMipLevel);
    copy->setEnableCompare(isEnableCompare());
    copy->setMaxAnisotropy(maxAnisotropy);
    copy->setLodBias(lodBias);
    copy->setEnableVertexTexture(isEnableVertexTexture());
    copy->setResolveMSAA(isResolveMSAA());
    result = copy->setImageBlockCount(imageBlockCount);
    for (uint32_t i = 0; i < imageBlockCount && result == PE_RESULT_NO_ERROR; ++i) {
        PTextureImageBlock& target = copy->imageBlocks[i];
        // Allocated before the clone's slot is released, so running out of memory leaves that slot
        // as it was; blocks copied earlier stay with the clone.
        auto* data = static_cast<uint8_t*>(detail::allocateLocalBlock(imageBlocks[i].size));
        if (data == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        if (imageBlocks[i].data != nullptr) {
            std::memcpy(data, imageBlocks[i].data, imageBlocks[i].size);
        }
        copy->releaseBlockData(target);
        target = PTextureImageBlock{imageBlocks[i].type, data, imageBlocks[i].size};
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Done last and only on success, when the clone's settings and blocks are both in place.
        copy->markBindingsDirty(true, true);
    }
    return result;
}

} // namespace Ruviv
