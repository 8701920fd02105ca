// The JSON validation worker: valid, or where the first fault is.

import { validateJson } from "../tools/json_validation";
import { serve } from "../tools/worker_main";

serve((request: { text: string }) => validateJson(request.text));
