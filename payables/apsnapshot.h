// What a purchase document held when its edit began: the save posts the
// difference between these values and the new ones.
#pragma once

#include "payables/apdockind.h"

struct CQVData;

struct ApDocSnapshot {
  double vat = 0, net = 0, netValue = 0, cash = 0, cheques = 0, interest = 0, tax = 0, discount = 0, deposit = 0;
  double vatRate = 0;  // the document type's rate
  char number[13] = {};
  char supplier[11] = {};
  char reference[13] = {};  // PONUM
  char depositNumber[13] = {};
  char department[5] = {};
  char invoice[16] = {};  // REFNUM
  char date[9] = {};
  char vatType = ' ';
  char noteType = '~';  // '~' a note not posted yet
  char prorating = ' ';  // PVATPRORAT
};

// The values of db's current APTRN record as the form remembers them when
// an edit begins: a payment's net includes its deposit; a document without
// lines whose VAT stands without a rate remembers no VAT and no net value.
ApDocSnapshot RememberApDocument(CQVData* db, ApDocKind kind, double typeVatRate);
