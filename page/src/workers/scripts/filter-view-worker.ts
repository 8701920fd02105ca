// The filter view worker: the lines of a text that match a filter.

import { filterLines } from "../tools/filter_view";
import { serve } from "../tools/worker_main";

serve(filterLines);
