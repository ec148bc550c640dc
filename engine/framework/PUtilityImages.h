#pragma once

#include "core/PUtility.h"

namespace Ruviv {

class PDatabase;
class PFileReader;
class PStream;
class PTexture;

// A utility that registers one image reader on initialise and takes it out again on terminate.
class PUtilityImageReader : public PUtility
{
public:
    PUtilityImageReader(const char* name, PFileReader& reader);

    [[nodiscard]] PResult initialise() override;
    [[nodiscard]] PResult terminate() override;

private:
    PFileReader& reader;
};

// The image format utilities, each with its reader: "png", "tga", "bmp", "dds" and "IFF" at reader
// priority 128, "jpg" at 138 (last, since the JPEG decoder is the one reader that does not look
// for a signature of its own first).
class PUtilityPNG final : public PUtilityImageReader
{
public:
    PUtilityPNG();
};

class PUtilityTGA final : public PUtilityImageReader
{
public:
    PUtilityTGA();
};

class PUtilityBMP final : public PUtilityImageReader
{
public:
    PUtilityBMP();
};

class PUtilityDDS final : public PUtilityImageReader
{
public:
    PUtilityDDS();
};

class PUtilityIFF final : public PUtilityImageReader
{
public:
    PUtilityIFF();
};

class PUtilityJPG final : public PUtilityImageReader
{
public:
    PUtilityJPG();
};

// Loads one stream with a single reader (PFileReader::read): the texture, named after the stream's
// file name when it has one, or null. result (when given): PE_RESULT_NO_ERROR, or
// PE_RESULT_INSUFFICIENT_INFORMATION when the reader made no texture. The caller holds the
// database's lock.
PTexture* loadPNGTexture(PStream* stream, PDatabase* database, PResult* result = nullptr);
PTexture* loadTGATexture(PStream* stream, PDatabase* database, PResult* result = nullptr);
PTexture* loadBMPTexture(PStream* stream, PDatabase* database, PResult* result = nullptr);
PTexture* loadDDSTexture(PStream* stream, PDatabase* database, PResult* result = nullptr);
PTexture* loadIFFTexture(PStream* stream, PDatabase* database, PResult* result = nullptr);
PTexture* loadJPGTexture(PStream* stream, PDatabase* database, PResult* result = nullptr);

} // namespace Ruviv
