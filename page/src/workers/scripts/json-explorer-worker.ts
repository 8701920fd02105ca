// The JSON explorer worker: a JSON document as rows of paths, kinds and values.

import { exploreJson } from "../tools/json_explorer";
import { serve } from "../tools/worker_main";

serve((request: { text: string }) => exploreJson(request.text));
