#pragma once
// The AFM and PFM writers: the metric files of the font the Type 1 writer
// has just closed, made from the state it collected (names, UniqueID,
// bounding box, vertical metrics, per-key metrics, scale) and from the
// selected QGL block's header, character entries and kerning lists.
//
// Both files go to the destination directory (ATM's PFM directory when the
// destination is ATM's PFB directory) under the .PFB file's name with the
// extension replaced. A file that cannot be created or written whole is
// deleted and reported (message 53).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/files.h"

constexpr int AFM_MAX_PAIRS = 3000;  // the AFM stops once its count passes this
constexpr int PFM_MAX_PAIRS = 511;
constexpr int PFM_HEADER_SIZE = 117;
constexpr int PFM_EXTENSION_SIZE = 30;
constexpr int PFM_ETM_SIZE = 52;
constexpr int PFM_DEVICE_OFFSET = 199;
constexpr int PFM_FACE_OFFSET = 210;

// Creates, writes and closes the .AFM and then the .PFM file. 1 when both
// were written whole.
int WriteMetricFiles(plat::HFILE hSource);

// Where the metric file of the given extension (".afm", ".pfm") goes.
std::string MetricFilePath(const char* extension);
// The same without the extension.
std::string MetricFileStem();

// The whole AFM text; writes it to hAfm. 1 when written whole.
int MakeAfmFile(plat::HFILE hAfm, plat::HFILE hSource);
std::string AfmText(plat::HFILE hSource);
// Appends the KPX lines to *stream; the number written.
int DoAfmKerning(plat::HFILE hSource, std::string* stream);

// The whole PFM image; writes it to hPfm. 1 when written whole.
int MakePfmFile(plat::HFILE hPfm, plat::HFILE hSource);
std::vector<std::uint8_t> PfmImage(plat::HFILE hSource);
// Appends the count word and the pairs to *pfm; the number of pairs.
int DoPfmKerning(plat::HFILE hSource, std::vector<std::uint8_t>* pfm);
// Sorts the nPairs pairs at dwPos by their first word: right code, then
// left code; equal pairs end up in the reverse of their order. Returns 1.
int SortPfmKerns(std::vector<std::uint8_t>* pfm, std::size_t dwPos, int nPairs);
