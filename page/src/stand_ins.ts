// Imported first by the entry point: the editor's modules look for these platform functions
// when they load.

import { installIdleWork } from "./idle_work";

installIdleWork(window);
