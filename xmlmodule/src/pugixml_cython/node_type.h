#pragma once

#include "common.h"

namespace pxml {

// Makes the enumeration base and NodeType, and binds NodeType in the module's namespace.
int make_node_type(PyObject* module_dict);

}  // namespace pxml
