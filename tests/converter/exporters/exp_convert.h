#pragma once
// Both directions of a conversion run the way the driver runs them, for the
// exporter tests: a Type 1 font (with its .AFM) into a QGL font through the
// converter's Type 1 reader and QGL writer, and a QGL font block out again
// through the Type 1 writer. Paths are DOS paths of the test's root.
#include <string>

namespace exptest {

// Converts C:\<dir>\<NAME>.PFB (its .AFM beside it) into C:\<qglDir>\<NAME>.QGL.
// False when a step failed or the font outgrew a QGL block (*why says which).
bool ConvertType1ToQgl(const std::string& dir, const std::string& pfbName, const std::string& qglDir,
                       std::string* why);

// Exports block `block` of C:\<qglDir>\<qglName> as <outDir>\<pfbName> with
// its .AFM and .PFM. The result of the writer's steps: false when one of
// them refused.
bool ExportQglToType1(const std::string& qglDir, const std::string& qglName, int block,
                      const std::string& outDir, const std::string& pfbName);

// ATM's directories as the next exports see them ("" = not set).
void SetTestATMDirs(const std::string& pfbDir, const std::string& pfmDir);

}  // namespace exptest
