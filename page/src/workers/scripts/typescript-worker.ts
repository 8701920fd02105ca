// The TypeScript worker: one language service for the page's TypeScript and JavaScript
// documents, kept between requests.

import { TypeScriptService, type TypeScriptRequest } from "../tools/typescript_service";
import { serve } from "../tools/worker_main";

const service = new TypeScriptService();
serve((request: TypeScriptRequest) => service.handle(request));
