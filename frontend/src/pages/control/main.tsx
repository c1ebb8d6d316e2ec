import { mountPage } from '../mount';
import { ControlPage } from './ControlPage';

mountPage(<ControlPage />);
