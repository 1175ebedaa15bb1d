// Texts at the widget edge: what a widget holds (QString) made code page
// 874 for the rest of the program, and the numbered inserts ("%1!s!",
// "%2!d!") of the string resources filled in.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

// Characters the code page lacks become '?'.
std::string ToCp874(const QString& text);

// Replaces every insert "%n" or "%n!format!" by the n-th argument as it
// stands (the caller formats numbers); "%%" gives "%". An insert without
// its argument is left out.
QString FormatInserts(const QString& text, const QStringList& arguments);
