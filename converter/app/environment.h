#pragma once
// The environment root: everything a user of the converter would have had
// installed lives under one host directory, created on first use. It holds
// drive C: (C:\WINDOWS\WIN.INI pointing at C:\ORNAGRAF\, ORNAGRAF.INI with
// the fonts directory C:\ORNAGRAF\FONTS\, kernola.ini, ATM.INI) and the
// drive map "drives.map" (host text: one "X=host directory" per line; C: is
// always the root's C folder and Z: the host's /).
#include <string>

constexpr char DRIVE_MAP_NAME[] = "drives.map";
constexpr char LOCK_FILE_NAME[] = "kernola.lock";
// The host folders' listings a command-line run keeps for the next one
// (plat::dosfs::LoadListings).
constexpr char LISTINGS_FILE_NAME[] = "listings.cache";

// ${KERNOLA_ROOT:-${XDG_DATA_HOME:-~/.local/share}/kernola}
std::string DefaultEnvironmentRoot();

// Makes hostRoot the environment root: creates it and its default files
// where they are missing, and applies the drive map. False with a reason.
bool SetUpEnvironment(const std::string& hostRoot, std::string* error);

// Removes what replacements of files left in the root when a run was
// killed: regular files of our own naming only (IsReplacementLeftover),
// anywhere below the root, symbolic links not followed. Call it only while
// holding the SingleInstanceLock, so that no running copy's file goes.
// Returns the number removed.
int RemoveLeftovers(const std::string& hostRoot);

// One running copy per environment root. The lock is an flock on a file in
// the root, so a copy that crashed does not block the next one.
class SingleInstanceLock {
 public:
  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  // False when another copy holds the lock (or the file cannot be made).
  bool Acquire(const std::string& hostRoot);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
