// The data-access classes that form files may name: a connection, a query and a data source, so that a data module
// or a form declares its data plumbing (the query's connection, the data source's data set) in its form file.
// Called once by the library that uses them (korvelladb's start-up) before any form file is read.
#pragma once

namespace korvella {

void InitializeDataClasses();
void FinalizeDataClasses();

}  // namespace korvella
