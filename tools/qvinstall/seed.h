// Seed content of a new installation: the records of one table as a UTF-8
// tab-separated file (a header line naming fields, one line per record),
// read, converted to code page 874 and checked against the table's schema
// before anything is written.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/schema.h"
#include "engine/xbase.h"

namespace qvinstall {

// UTF-8 to code page 874 through iconv; plain ASCII passes unchanged.
class Cp874Converter {
 public:
  Cp874Converter();
  ~Cp874Converter();
  Cp874Converter(const Cp874Converter&) = delete;
  Cp874Converter& operator=(const Cp874Converter&) = delete;

  // False when the text is no UTF-8 or holds a character the code page lacks.
  bool Convert(std::string_view utf8, std::string* out);

 private:
  iconv_t cd_;
};

struct SeedRecord {
  int line = 0;
  std::vector<std::string> values;  // one per column, code page 874, checked
};

// A seed file read and checked: every value fits its field.
struct SeedFile {
  std::string path;
  const SchemaTable* table = nullptr;
  std::vector<const SchemaField*> columns;  // the header's fields, in its order
  std::vector<SeedRecord> records;

  // The column of a field (any case), or -1.
  int Column(std::string_view field_name) const;
  // Adds a column holding blank values in every record; returns it.
  int AddColumn(const SchemaField* field);
};

// Reads the text of one seed file for table. Errors are "path:line: what"
// (naming the field where one is concerned); false when there was any.
bool ParseSeed(std::string_view text, const std::string& path, const SchemaTable& table, SeedFile* out,
               std::vector<std::string>* errors);

// Checks one value for field and gives it in the form the writer takes
// (code page 874 already). Empty when it is good, else why not.
std::string CheckSeedValue(const SchemaField& field, std::string_view value, std::string* checked);

// Appends the seed's records to the open table d, fields looked up by name.
bool AppendSeedRecords(DATA4* d, const SeedFile& seed, std::vector<std::string>* errors);

}  // namespace qvinstall
