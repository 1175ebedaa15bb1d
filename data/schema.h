// The table schema: reads the *.schema files (the structure of every table,
// its production index's tags and its folder) and hands the engine the field
// and tag lists that d4create takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/xbase.h"

enum class SchemaFolder { kData, kSecurity, kProgram, kFixed };

// "data", "security", "program" or "fixed".
const char* SchemaFolderName(SchemaFolder folder);

struct SchemaField {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C N D L M B I
  int len = 0;
  int dec = 0;
  std::string note;  // the text after ';', trimmed
  int line = 0;
};

struct SchemaTag {
  int number = 0;    // from 1
  std::string name;  // table name + number: "ARMAS1"
  std::string key;
  std::string filter;  // the whole FOR expression, not-deleted rule applied; "" = none
  bool unique = false;
  bool descending = false;
  int line = 0;
};

struct SchemaTable {
  std::string name;
  SchemaFolder folder = SchemaFolder::kData;
  std::string fixed_path;  // for SchemaFolder::kFixed, as written: "C:\QV4\DAT"
  std::vector<SchemaField> fields;
  std::vector<SchemaTag> tags;  // empty: the table has no production index
  std::string file;             // the schema file, as named to the reader
  int line = 0;                 // of the "table" line

  const SchemaField* FindField(std::string_view field_name) const;  // any case
};

struct Schema {
  std::vector<SchemaTable> tables;

  const SchemaTable* FindTable(std::string_view table_name) const;  // any case
};

// The result of reading schema text: every error found, each as
// "file:line: what". The schema holds what could be read even on errors.
struct SchemaResult {
  Schema schema;
  std::vector<std::string> errors;

  bool ok() const { return errors.empty(); }
};

// Reads one file's text; file_name only labels the tables and the errors.
SchemaResult ParseSchema(std::string_view text, const std::string& file_name);

// Reads every *.schema file of folder, in order of file name so that the
// table order (and everything generated from it) is stable.
SchemaResult LoadSchema(const std::string& folder);

// The lists d4create takes, each ended by an entry with a null name. They
// point into the table's strings: valid while the table is neither changed
// nor moved. A unique tag keeps the first of equal keys and goes on (the
// code the index rebuild gives unique tags).
std::vector<FIELD4INFO> SchemaFieldInfo(const SchemaTable& table);
std::vector<TAG4INFO> SchemaTagInfo(const SchemaTable& table);
