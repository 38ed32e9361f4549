#pragma once

#include "cli/Output.h"
#include "cli/ProfileFile.h"
#include "line/Failure.h"
#include "unit/Session.h"

// tk47m profile save FILE: the unit's settings into the file (or "-", the
// standard output); a FILE that cannot be written stops it before the unit
// is asked.
ExitCode RunProfileSave(Session& session, Output& output, const QString& file);
// tk47m profile diff FILE: what differs between the unit and the file;
// Done when nothing does, Differs when something does, as diff(1) exits.
ExitCode RunProfileDiff(Session& session, Output& output, const Profile& file);
// tk47m profile apply FILE: writes what differs, each write verified, the
// station and baud rate last, following the unit to them.
ExitCode RunProfileApply(Session& session, Output& output, const Profile& file, bool verify);
