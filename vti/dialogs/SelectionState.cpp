/*
 * Holds the one selection state of the process, created on first use.
 */
#include "vti/dialogs/SelectionState.h"

SelectionState& SelectionState::instance() {
    static SelectionState state;
    return state;
}

void SelectionState::resetForTest() {
    instance() = SelectionState{};
}
