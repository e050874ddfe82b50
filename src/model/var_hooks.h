#pragma once

// The access hooks that every typed variable of the model receives: who may read and
// write it, when an unchanged value still counts as a change, and who hears of reads and
// changes. The six tables are identical; each kind has its own name for them.

#include "vars/vars.h"

extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitByteDesc;
extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitWordDesc;
extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitDWordDesc;
extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitStringDesc;
extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitFloatDesc;
extern CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitBoolDesc;

// The model's table of a kind, by its type word; null for a word no kind answers to.
CLASS_VARS::_VARS_INIT_DESC const* VarHooksOf(QString const& typeWord);

// Whether the variable's hooks let a read with a source of that tag through without doing
// anything (no refusal, no trace, no echo): then reading its cache directly is the same read.
bool VarHooksPassReadsSilently(CLASS_VARS const* var, VarSourceTag tag);
