// The list worker: sorting and cleaning the lines of a text.

import { transformList } from "../tools/list_tools";
import { serve } from "../tools/worker_main";

serve(transformList);
