import { mountPage } from '../mount';
import { DisplayPage } from './DisplayPage';

mountPage(<DisplayPage />);
