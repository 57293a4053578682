#pragma once
/// \file
/// The texts of the program's one document type: the window title, the
/// name of a new document, and the file dialogs' filter.

namespace qv::app {

/// The application's title, also its name in the per-user settings.
inline constexpr char kApplicationTitle[] = "Varnet Monitor";
inline constexpr char kNewDocumentName[] = "Untitled";
/// The file dialogs' filter; Qt reads the pattern inside the parentheses.
inline constexpr char kFilterText[] = "Variable Monitor Documents (*vsd)";
inline constexpr char kFilterExtension[] = ".vsd";
inline constexpr char kFileTypeId[] = "vsd";
inline constexpr char kFileTypeName[] = "Variable Monitor Document";

} // namespace qv::app
