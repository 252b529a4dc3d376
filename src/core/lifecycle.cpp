#include "view/lifecycle.h"

namespace view {

Lifecycle lifecycle;

}  // namespace view
